#include "TembraDesignSystem/Controls/TembraButton.h"

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

double minimumHeight(TembraButton::Size size) {
    return size == TembraButton::Size::sm ? 26 : size == TembraButton::Size::md ? 32 : 38;
}

double horizontalPadding(TembraButton::Size size) {
    return size == TembraButton::Size::sm ? 12 : size == TembraButton::Size::md ? 16 : 20;
}

double fontSize(TembraButton::Size size) {
    return size == TembraButton::Size::sm ? 12 : 13;
}

double cornerRadius(TembraButton::Size size) {
    return size == TembraButton::Size::sm ? 6 : 8;
}

}  // namespace

TembraButtonColors tembraButtonColors(const Palette& p, TembraButton::Role role, bool isOn,
                                      bool enabled, bool hovering, bool pressed) {
    using Role = TembraButton::Role;
    if (!enabled) {
        return {p.inkGhost, TokenColor::clear(), p.line};
    }
    switch (role) {
        case Role::primary:
            return {p.primaryText,
                    pressed    ? p.accentActive
                    : hovering ? p.primaryHover
                               : p.primary,
                    std::nullopt};
        case Role::secondary:
            return {p.ink,
                    pressed    ? p.surfaceActive
                    : hovering ? p.surfaceHover
                               : p.surface,
                    p.lineStrong};
        case Role::ghost:
            if (isOn) {
                return {p.accent, p.surfaceSelected, std::nullopt};
            }
            return {hovering ? p.ink : p.inkSecondary,
                    hovering ? p.surfaceHover : TokenColor::clear(), std::nullopt};
        case Role::danger:
            return {p.critical, hovering ? p.criticalSoft : p.surface, p.criticalLine};
        case Role::dangerSolid:
            return {p.inkInverse, hovering || pressed ? p.criticalHover : p.critical, std::nullopt};
    }
    return {p.ink, p.surface, std::nullopt};
}

UI::View TembraButton::body(UI::Context&) const {
    return TembraButtonStyle(TembraButtonLabel(title, icon, size, isBlock), role, size, isOn,
                             action);
}

UI::View TembraButtonStyle::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool enabled = context.environment<UI::IsEnabledKey>();
    auto hovering = context.state<bool>("hovering", false);
    auto pressed = context.state<bool>("pressed", false);
    const auto colors =
        tembraButtonColors(theme.palette, role, isOn, enabled, hovering.get(), pressed.get());
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, cornerRadius(size), nullptr, 0};
    auto styled = label.font(theme.font(fontSize(size), TembraWeight::medium))
                      .foregroundColor(toColor(colors.foreground))
                      .background(UI::Fill(toColor(colors.fill)).tag("buttonFill"));
    if (colors.border) {
        styled = styled.overlay(UI::ShapeView(shape, std::nullopt, toColor(*colors.border), 1, true)
                                    .tag("buttonBorder"));
    }
    styled = styled.clipShape(shape).animation(
        tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion),
        pressed.get() ? 1 : 0);
    return UI::View(PlainButton(styled, action, std::nullopt, isOn,
                                [pressed](bool down) { pressed.set(down); }))
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

UI::View TembraButtonLabel::body(UI::Context&) const {
    std::vector<UI::View> parts;
    if (icon) {
        UI::View glyph = TembraIcon(*icon, 14, 1.5);
        if (iconTint) {
            glyph = glyph.foregroundColor(toColor(*iconTint));
        }
        parts.push_back(glyph.tag("buttonIcon"));
    }
    parts.push_back(title.text().tag("buttonTitle"));
    auto row = UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts))
                   .lineLimit(isBlock ? std::nullopt : std::optional<int>(1))
                   .fixedSize(!isBlock, false);
    if (isBlock) {
        row = row.frame(UI::FlexFrame{.maxWidth = UI::infinity});
    }
    return row.frame(UI::FlexFrame{.minHeight = minimumHeight(size)})
        .padding(UI::EdgeInsets::horizontal(horizontalPadding(size)));
}

}  // namespace TembraDesignSystem
