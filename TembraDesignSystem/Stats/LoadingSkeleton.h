#pragma once

// Placeholders for content still loading: a sunken rounded block with a highlight band sweeping
// across it (a still block under reduced motion), and a bar for one line of text.

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct LoadingSkeleton final : UI::CompositeView {
    explicit LoadingSkeleton(double cornerRadius) : cornerRadius(cornerRadius) {}
    double cornerRadius;  // points, of the block and of the band's clip

    UI::View body(UI::Context& context) const override;
};

struct SkelLine final : UI::CompositeView {
    enum class Width { w40, w70, w90 };
    static double fraction(Width width);

    explicit SkelLine(Width width) : width(width) {}
    Width width;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
