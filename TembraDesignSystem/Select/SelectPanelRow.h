#pragma once

// One clickable choice of an option panel, and the rule between groups of choices. The row turns
// selected, keyboard-highlighted and hovered into one wash; what it shows is the caller's.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

// Selection wins over highlight and hover; a row that is none of them is transparent.
TokenColor selectRowWash(const Palette& palette, bool selected, bool highlighted, bool hovering);

struct SelectPanelRow final : UI::CompositeView {
    SelectPanelRow(bool selected, bool highlighted, std::function<void()> action, UI::View content,
                   UI::View trailing = UI::EmptyView(), bool announcesSelected = false)
        : selected(selected),
          highlighted(highlighted),
          action(std::move(action)),
          content(std::move(content)),
          trailing(std::move(trailing)),
          announcesSelected(announcesSelected) {}

    bool selected;
    bool highlighted;
    std::function<void()> action;
    UI::View content;
    UI::View trailing;
    // Reports the selected trait without the selected wash (a checked menu entry).
    bool announcesSelected;

    UI::View body(UI::Context& context) const override;
};

// A 1-point `line` rule reaching 8 points past the offered width at both ends.
struct SelectPanelDivider final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
