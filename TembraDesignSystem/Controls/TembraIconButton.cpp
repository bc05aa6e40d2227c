#include "TembraDesignSystem/Controls/TembraIconButton.h"

#include <string>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TembraIconButtonMetrics tembraIconButtonMetrics(TembraButton::Size size) {
    switch (size) {
        case TembraButton::Size::sm:
            return {26, 14, 6};
        case TembraButton::Size::md:
            return {32, 18, 8};
        case TembraButton::Size::lg:
            break;
    }
    return {38, 18, 8};
}

TembraIconButtonColors tembraIconButtonColors(const Palette& p, bool isEnabled, bool isOn,
                                              bool hovering) {
    if (!isEnabled) {
        return {p.inkTertiary, isOn ? p.surfaceSelected : TokenColor::clear()};
    }
    if (isOn) {
        return {p.accent, p.surfaceSelected};
    }
    return hovering ? TembraIconButtonColors{p.ink, p.surfaceHover}
                    : TembraIconButtonColors{p.inkSecondary, TokenColor::clear()};
}

UI::View TembraIconButton::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool enabled = context.environment<UI::IsEnabledKey>();
    auto hovering = context.state<bool>("hovering", false);
    const auto m = tembraIconButtonMetrics(size);
    const bool hovered = hovering.get() || context.environment<PreviewHoverKey>();
    const auto colors = tembraIconButtonColors(theme.palette, enabled, isOn, hovered);
    auto tile = UI::View(TembraIcon(icon, m.glyphSize, strokeWidth))
                    .foregroundColor(toColor(colors.glyph))
                    .tag("iconGlyph")
                    .frame(m.tileSide, m.tileSide)
                    .background(UI::Fill(toColor(colors.tile)).tag("iconTile"))
                    .clipShape({UI::ShapeKind::roundedRectangle, m.cornerRadius, nullptr, 0});
    if (!badge.isEmpty()) {
        // The badge takes no space and is not clipped: it straddles the tile's corner.
        tile = tile.overlay(badge.fixedSize().offset(badgeOffset, -badgeOffset).tag("iconBadge"),
                            UI::Alignment::topTrailing());
    }
    return UI::View(PlainButton(tile, action, Strings::localized(label), isOn))
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

UI::View CountBadge::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Text(std::to_string(count))
        .font(theme.tabularFont(9, TembraWeight::semibold))
        .foregroundColor(toColor(theme.palette.primaryText))
        .lineLimit(1)
        .tag("countText")
        .padding(UI::EdgeInsets::horizontal(3))
        .frame(UI::FlexFrame{.minWidth = 15, .minHeight = 15})
        .background(UI::Capsule(toColor(theme.palette.accent)).tag("countPlate"))
        .accessibility(UI::AccessibilityInfo{std::nullopt, true});
}

}  // namespace TembraDesignSystem
