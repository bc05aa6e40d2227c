#pragma once

// How a screen's utility panel reaches the top bar and where it sits. The screen publishes the
// look of its toggle upwards as a preference; the shell draws it in the top bar and hands a press
// back down as a counter (`TembraPanelToggleRequestKey`) that the screen watches. The placement
// rule docks the panel beside the content while the screen is wider than a threshold and floats
// it over the content otherwise.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"

namespace TembraDesignSystem {

struct TopBarUtilityToggleState {
    bool isOn = false;  // the panel shows now
    IconName icon = IconName::panelleft;
    std::string labelKey;                 // accessibility label and tooltip
    std::optional<std::string> titleKey;  // present: a text button with this title
    friend bool operator==(const TopBarUtilityToggleState&,
                           const TopBarUtilityToggleState&) = default;
};

// The first state published in tree order wins; a later one is taken only while none is there.
struct TopBarUtilityToggleKey {
    using Value = std::optional<TopBarUtilityToggleState>;
    static Value defaultValue() { return std::nullopt; }
    static void reduce(Value& value, Value next) {
        if (!value)
            value = std::move(next);
    }
};

enum class UtilityPanelPlacement { docked, floating };

// Docked only when strictly wider than the threshold: a width exactly at it floats.
UtilityPanelPlacement utilityPanelPlacement(double width, double threshold);

// Reports the placement of `view`'s laid-out width on the main thread: once when first laid out,
// then whenever it crosses to the other side of `threshold` (points).
UI::View utilityPanelPlacement(UI::View view, double threshold,
                               std::function<void(UtilityPanelPlacement)> onChange);

// The screen side of the hand-off: runs `flip` on every change of the shell's toggle counter
// after the first appearance; the counter's value at that appearance is not a press.
UI::View onPanelToggleRequest(UI::View view, std::function<void()> flip);

}  // namespace TembraDesignSystem
