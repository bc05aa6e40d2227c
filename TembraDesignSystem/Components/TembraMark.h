#pragma once

// The product's mark, drawn from vector data at any size: a speech bubble with two round openings,
// filled so that where an opening overlaps the bubble the overlap stays empty.

#include "Platform/UI/Geometry.h"
#include "Platform/UI/Path.h"
#include "Platform/UI/View.h"

namespace TembraDesignSystem {

namespace TembraMarkShape {
// Side of the square the artwork is drawn in, in design units.
inline constexpr double designSize = 48;
// The mark fitted into `rect`: the design square scaled to the shorter side and centred along the
// longer one.
UI::Path path(const UI::Rect& rect);
}  // namespace TembraMarkShape

// The mark in the current foreground colour, at the size of the frame it is given.
struct TembraMark final : UI::CompositeView {
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
