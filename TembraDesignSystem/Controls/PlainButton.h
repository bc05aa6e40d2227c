#pragma once

// A button in the plain style: the label draws every state itself; the whole rectangle takes
// clicks; a disabled environment keeps the action from running.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct PlainButton final : UI::CompositeView {
    PlainButton(UI::View label, std::function<void()> action,
                std::optional<std::string> accessibilityLabel = std::nullopt,
                bool isSelected = false, std::function<void(bool)> onPress = {})
        : label(std::move(label)),
          action(std::move(action)),
          accessibilityLabel(std::move(accessibilityLabel)),
          isSelected(isSelected),
          onPress(std::move(onPress)) {}

    UI::View label;
    std::function<void()> action;
    std::optional<std::string> accessibilityLabel;
    bool isSelected;
    std::function<void(bool)> onPress;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
