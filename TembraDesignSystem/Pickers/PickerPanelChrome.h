#pragma once

// How a picker's content is dressed: as a floating panel of its own (padded, on the select-panel
// card) or embedded in another surface. The content is laid out 224 points wide in both.

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

enum class PickerPanelDress { panel, embedded };

struct PickerPanelChrome final : UI::CompositeView {
    PickerPanelChrome(UI::View content, PickerPanelDress dress)
        : content(std::move(content)), dress(dress) {}

    UI::View content;
    PickerPanelDress dress;

    static constexpr double panelWidth = 248;    // points, the padded panel
    static constexpr double contentWidth = 224;  // points
    static constexpr double padding = 12;        // points, panel dress only

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
