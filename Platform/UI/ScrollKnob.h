#pragma once

// The look of a scroll view's knob: a thin overlay capsule along the trailing edge, with no track,
// drawn only while the content is taller than the view. The colours come from the environment; a
// scroll view without them draws no knob.

#include <optional>

#include "Platform/UI/Geometry.h"

class QPainter;

namespace UI {

struct ScrollKnobStyle {
    Color knob;
    Color knobHover;  // while the pointer is over the knob's strip
    friend bool operator==(const ScrollKnobStyle&, const ScrollKnobStyle&) = default;
};

struct ScrollKnobStyleKey {
    using Value = std::optional<ScrollKnobStyle>;
    static Value defaultValue() { return std::nullopt; }
};

namespace ScrollKnob {

inline constexpr double stripWidth = 9;      // points, at the trailing edge
inline constexpr double inset = 2.5;         // points, on every side of the knob's part
inline constexpr double minimumLength = 20;  // points, of the knob's part along the strip

// The strip the knob moves in, or nothing when the content fits.
std::optional<Rect> strip(const Rect& frame, double contentHeight);
// The capsule drawn for a scroll position; nothing when the content fits or when the knob's part
// is 5 points or less across, leaving nothing inside the inset.
std::optional<Rect> capsule(const Rect& frame, double contentHeight, double offset);
void paint(QPainter& painter, const Rect& frame, double contentHeight, double offset,
           const ScrollKnobStyle& style, std::optional<Point> pointer);

}  // namespace ScrollKnob

}  // namespace UI
