#include "TembraDesignSystem/Components/Card.h"

#include <QString>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

double Card::inset(Variant variant) {
    switch (variant) {
        case Variant::base:
            return 20;
        case Variant::padLg:
            return 24;
        case Variant::flush:
            return 0;
        case Variant::hero:
            return 32;
    }
    return 20;
}

double Card::cornerRadius(Variant variant) {
    return variant == Variant::hero ? 16 : 12;
}

UI::View Card::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const bool lifted = hoverLift && hovering.get();
    const double radius = cornerRadius(variant);
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, radius, nullptr, 0};
    const auto& palette = theme.palette;

    auto card =
        UI::VStack(UI::HorizontalAlignment::leading, 0, {content})
            .padding(inset(variant))
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
            .background(UI::Fill(toColor(palette.surface)).tag("cardFill"))
            .clipShape(shape)
            .overlay(UI::ShapeView(shape, std::nullopt,
                                   toColor(lifted ? palette.lineStrong : palette.line), 1, true)
                         .tag("cardBorder"));
    card =
        tembraElevation(card, lifted ? Elevation::card : std::vector<Elevation::Layer>{}, radius);
    return card
        .animation(
            tembraAnimation(TembraCurve::easeStandard, TembraDuration::fast, theme.reduceMotion),
            lifted ? 1 : 0)
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

UI::View CardHead::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(15, TembraWeight::semibold);
    font.tracking = -0.15;
    auto titleText =
        DisplayText::catalog(title).text().font(font).foregroundColor(toColor(theme.palette.ink));
    return UI::HStack(UI::VerticalAlignment::center, 12, {titleText, UI::Spacer(0), trailing})
        .padding(UI::EdgeInsets{0, 0, bottomPadding, 0});
}

UI::View Eyebrow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::Font font = theme.font(10, TembraWeight::regular);
    font.tracking = 0.6;
    const std::string upper = QString::fromStdString(text.resolved()).toUpper().toStdString();
    return UI::Text(upper).font(font).foregroundColor(toColor(theme.palette.inkTertiary));
}

}  // namespace TembraDesignSystem
