#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

struct TembraOverlayCard final : UI::CompositeView {
    TembraOverlayCard(UI::View content, double radius, std::vector<Elevation::Layer> elevation)
        : content(std::move(content)), radius(radius), elevation(std::move(elevation)) {}
    UI::View content;
    double radius;
    std::vector<Elevation::Layer> elevation;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, radius, nullptr, 0};
        auto card =
            content.background(UI::Fill(toColor(theme.palette.surfaceRaised)))
                .clipShape(outline)
                .overlay(UI::ShapeView(outline, std::nullopt, toColor(theme.palette.line), 1, true)
                             .tag("overlayCardBorder"));
        return tembraElevation(card, elevation, radius).tag("overlayCard");
    }
};

}  // namespace

UI::View tembraOverlayCard(UI::View content, double radius,
                           const std::vector<Elevation::Layer>& elevation) {
    return TembraOverlayCard(std::move(content), radius, elevation);
}

}  // namespace TembraDesignSystem
