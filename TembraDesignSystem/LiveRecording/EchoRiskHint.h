#pragma once

// The inline notice that the audio output may leak into the microphone, with a dismiss button
// when the caller can lower the hint. It keeps no state: dismissing only calls `onDismiss`.

#include <functional>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct EchoRiskHint final : UI::CompositeView {
    explicit EchoRiskHint(std::function<void()> onDismiss = {}) : onDismiss(std::move(onDismiss)) {}

    std::function<void()> onDismiss;  // empty: no dismiss button

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
