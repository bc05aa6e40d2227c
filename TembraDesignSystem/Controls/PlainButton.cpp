#include "TembraDesignSystem/Controls/PlainButton.h"

namespace TembraDesignSystem {

UI::View PlainButton::body(UI::Context& context) const {
    const bool enabled = context.environment<UI::IsEnabledKey>();
    auto button = label.contentShape({}).accessibility(
        UI::AccessibilityInfo{accessibilityLabel, false, true, isSelected});
    if (!enabled) {
        return button;
    }
    auto pressed = onPress;
    if (pressed) {
        button = button.onPress(pressed);
    }
    return button.onTapGesture(action);
}

}  // namespace TembraDesignSystem
