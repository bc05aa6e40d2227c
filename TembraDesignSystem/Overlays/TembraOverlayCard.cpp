#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"

#include <QString>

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

UI::View tembraPopoverCard(UI::View content, double width, double padding) {
    return tembraOverlayCard(
        content.padding(padding).frame(width, std::nullopt, UI::Alignment::leading()), 12,
        Elevation::overlay);
}

UI::View shellMenuPanel(UI::View content, double width) {
    return tembraOverlayCard(
               content.padding(4).frame(width, std::nullopt, UI::Alignment::leading()), 12,
               Elevation::overlay)
        .tag("shellMenuPanel");
}

UI::View ShellMenuLabel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(11, TembraWeight::semibold);
    font.tracking = 0.66;
    return UI::Text(QString::fromStdString(title).toUpper().toStdString())
        .font(font)
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .lineLimit(1)
        .truncation(UI::TextTruncation::middle)
        .tag("shellMenuLabel")
        .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
        .padding(UI::EdgeInsets{8, 8, 4, 8});
}

UI::View ShellMenuSeparator::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Rectangle(toColor(theme.palette.lineSoft))
        .frame(std::nullopt, 1)
        .padding(UI::EdgeInsets{4, 8, 4, 8})
        .accessibility({std::nullopt, true})
        .tag("shellMenuSeparator");
}

UI::View tembraOverlayCard(UI::View content, double radius,
                           const std::vector<Elevation::Layer>& elevation) {
    return TembraOverlayCard(std::move(content), radius, elevation);
}

}  // namespace TembraDesignSystem
