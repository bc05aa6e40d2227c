#pragma once

// The icon view: a glyph of the icon family centred in a size-by-size square, tinted by the
// foreground colour, stroked at a snapped weight (filled for the filled set).

#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"

namespace TembraDesignSystem {

struct TembraIcon final : UI::CompositeView {
    TembraIcon(IconName name, double size, double strokeWidth)
        : name(name), size(size), strokeWidth(strokeWidth) {}

    IconName name;
    double size;
    double strokeWidth;  // on the 24-unit grid

    static const std::vector<double>& strokeWeights();
    // The nearest weight; a tie keeps the earlier one.
    static double snap(double strokeWidth);
    static std::string assetSuffix(double snappedWeight);
    static std::string assetName(IconName name, double strokeWidth);
    // No compiled image catalogue ships on this platform: icons are drawn from their paths.
    static bool hasAssetCatalog() { return false; }
    // The drawn line width in points.
    double lineWidth() const { return size * snap(strokeWidth) / 24; }

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
