#pragma once

// The outer shape of every option panel that opens under a trigger (a raised card sized by the
// trigger or the content and held under a height limit), the select's look choices, and the
// label-only row of compact selects.

#include <functional>
#include <optional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Select/SelectOption.h"

namespace TembraDesignSystem {

enum class SelectDensity { regular, compact };
enum class SelectPanelWidth { matchesTrigger, fitsContent };

// The panel's height limit from the anchored-panel host is read from the environment when the
// panel is evaluated.
struct SelectPanelChrome final : UI::CompositeView {
    SelectPanelChrome(UI::View content, double minWidth, double triggerWidth,
                      SelectPanelWidth width, std::optional<double> maxHeight, bool shrinkWraps)
        : content(std::move(content)),
          minWidth(minWidth),
          triggerWidth(triggerWidth),
          width(width),
          maxHeight(maxHeight),
          shrinkWraps(shrinkWraps) {}

    UI::View content;
    double minWidth;      // points
    double triggerWidth;  // points; 0 until the trigger has been measured
    SelectPanelWidth width;
    std::optional<double> maxHeight;  // points
    bool shrinkWraps;

    UI::View body(UI::Context& context) const override;
};

struct CompactSelectRow final : UI::CompositeView {
    CompactSelectRow(SelectLabel label, bool selected, bool highlighted,
                     std::function<void()> action)
        : label(std::move(label)),
          selected(selected),
          highlighted(highlighted),
          action(std::move(action)) {}

    SelectLabel label;
    bool selected;
    bool highlighted;
    std::function<void()> action;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
