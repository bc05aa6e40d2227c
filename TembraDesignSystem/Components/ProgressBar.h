#pragma once

// The thin progress bar: a 5-point capsule track with a capsule fill over the completed share, or,
// with no share known, a short capsule sliding across the track again and again.

#include <optional>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct ProgressBar final : UI::CompositeView {
    enum class Tint { accent, caution };

    // A present fraction is clamped to 0...1 (not-a-number reads as 0); absent is indeterminate.
    ProgressBar(std::optional<double> fraction, Tint tint);

    std::optional<double> fraction;
    Tint tint;

    static constexpr double height = 5;
    // The percentage read to assistive technologies: truncated toward zero.
    static int percentage(double fraction);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
