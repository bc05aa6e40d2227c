#pragma once

// The small marks that say a recording is live: a dot with a ring that keeps blooming outward, and
// the product mark with the same ring behind it, grey and ringless while the capture is paused.
// Both are decoration, hidden from assistive technology.

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Components/PulseLayer.h"

namespace TembraDesignSystem {

class Theme;

// The blooming ring both marks draw, in the theme's live colour.
PulseLayer liveRing(const Theme& theme);

struct LiveDot final : UI::CompositeView {
    static constexpr double size = 17;    // points, the ring's frame
    static constexpr double dotSize = 9;  // points
    UI::View body(UI::Context& context) const override;
};

struct LiveMarkIndicator final : UI::CompositeView {
    LiveMarkIndicator(bool isPaused, double markSize) : isPaused(isPaused), markSize(markSize) {}

    bool isPaused;
    double markSize;  // points; the indicator takes 8 more each way for the ring

    static constexpr double ringOutset = 8;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
