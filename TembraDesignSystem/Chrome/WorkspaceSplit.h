#pragma once

// The layouts that frame the main window's work area: the rounded panel beside the rail that holds
// the top bar and the screen, the toolbar-over-list split with a narrow filter rail on its left,
// and the toolbar row whose controls wrap onto further lines.

#include <functional>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct Workbar final : UI::CompositeView {
    static constexpr double spacing = 12;
    static constexpr double lineSpacing = 12;
    static constexpr double minLineHeight = 30;

    // A control marked with `wrapPinsTrailing` sits at the trailing end of its line.
    explicit Workbar(std::vector<UI::View> content) : content(std::move(content)) {}
    std::vector<UI::View> content;

    UI::View body(UI::Context& context) const override;
};

struct WorkspacePanel final : UI::CompositeView {
    static constexpr double cornerRadius = 20;
    static constexpr double outerMargin = 12;  // above, below and trailing; none leading

    // `content` is called once, here.
    explicit WorkspacePanel(const std::function<UI::View()>& content) : content(content()) {}
    UI::View content;

    UI::View body(UI::Context& context) const override;
};

struct WorkspaceSplit final : UI::CompositeView {
    static constexpr double columnSpacing = 32;
    static constexpr double railWidth = 212;
    static constexpr double railRowSpacing = 2;
    static constexpr double railInset = 4;
    static constexpr double toolbarGap = 16;
    static constexpr double topPadding = 20;
    static constexpr double sidePadding = 40;
    static constexpr double listBottomInset = 40;

    // Each builder is called once, here, in the order toolbar, rail, list.
    WorkspaceSplit(const std::function<UI::View()>& toolbar, const std::function<UI::View()>& rail,
                   const std::function<UI::View()>& list)
        : toolbar(toolbar()), rail(rail()), list(list()) {}
    UI::View toolbar;
    UI::View rail;
    UI::View list;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
