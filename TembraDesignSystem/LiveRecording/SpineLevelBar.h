#pragma once

// A thin horizontal level meter: a capsule track filled from the leading edge with the current
// input level, with an optional upper-case caption under it. Assistive technology reads it as one
// element whose value is the level in whole percent.

#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/TokenColor.h"

namespace TembraDesignSystem {

struct SpineLevelBar final : UI::CompositeView {
    SpineLevelBar(float level, TokenColor fill, LocalizedKey labelKey, LocalizedKey a11yKey,
                  double width, bool showsLabel)
        : level(level),
          fill(fill),
          labelKey(std::move(labelKey)),
          a11yKey(std::move(a11yKey)),
          width(width),
          showsLabel(showsLabel) {}

    float level;  // nominally 0...1; anything else is clamped, not-a-number reads 0
    TokenColor fill;
    LocalizedKey labelKey;  // the caption
    LocalizedKey a11yKey;   // the meter's accessibility label
    double width;           // points, of the track
    bool showsLabel;

    static constexpr double trackHeight = 4;  // points
    // Seconds the fill takes to reach a new level, unless motion is reduced.
    static constexpr double fillDuration = 0.1;

    // The drawn share of the track: at most 1, and 0 for a negative or not-a-number level.
    static double fraction(float level);
    // What the meter reads: the whole percent, truncated, then "%".
    static std::string percentText(double fraction);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
