#include "TembraDesignSystem/Components/LinkButton.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"

namespace TembraDesignSystem {

UI::View LinkButton::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    auto hovering = context.state<bool>("hovering", false);
    const bool hovered = hovering.get();
    const TokenColor titleColor = accented  ? palette.accent
                                  : hovered ? palette.ink
                                            : palette.inkSecondary;
    const TokenColor iconColor = accented ? palette.accent : palette.inkTertiary;
    const TokenColor wash = hovered ? palette.surfaceHover : TokenColor::clear();

    std::vector<UI::View> row;
    auto glyph = [&] {
        return UI::View(TembraIcon(*icon, 13, 1.5))
            .foregroundColor(toColor(iconColor))
            .tag("linkIcon");
    };
    if (icon && iconPlacement == IconPlacement::leading) {
        row.push_back(glyph());
    }
    row.push_back(title.text().foregroundColor(toColor(titleColor)).tag("linkTitle"));
    if (icon && iconPlacement == IconPlacement::trailing) {
        row.push_back(glyph());
    }
    const UI::ShapeOutline clip{UI::ShapeKind::roundedRectangle, 6, nullptr, 0};
    auto label = UI::HStack(UI::VerticalAlignment::center, 4, std::move(row))
                     .font(theme.font(textSize, TembraWeight::medium))
                     .padding(UI::EdgeInsets::horizontal(8))
                     .padding(UI::EdgeInsets::vertical(4))
                     .background(WashLayer(wash, 6, WashCorners{WashCorners::all}, Motion::easeOut,
                                           theme.reduceMotion ? 0 : 0.12))
                     .clipShape(clip)
                     .tag("linkWash");
    // The wash and the hit area reach 8 points left and right and 4 above and below; the
    // negative padding gives that margin back, so neighbours lay out against the row alone.
    return UI::View(PlainButton(label, action))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .padding(UI::EdgeInsets::horizontal(-8))
        .padding(UI::EdgeInsets::vertical(-4));
}

}  // namespace TembraDesignSystem
