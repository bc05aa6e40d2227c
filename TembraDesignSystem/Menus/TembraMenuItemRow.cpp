#include "TembraDesignSystem/Menus/TembraMenuItemRow.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TokenColor menuItemInk(const Palette& palette, TembraMenuItemRole role, bool isEnabled) {
    if (!isEnabled) {
        return palette.inkGhost;
    }
    return role == TembraMenuItemRole::destructive ? palette.critical : palette.ink;
}

TokenColor menuItemWash(const Palette& palette, TembraMenuItemRole role, bool selected,
                        bool hovering, bool isEnabled) {
    if (selected) {
        return palette.surfaceSelected;
    }
    if (hovering && isEnabled) {
        return role == TembraMenuItemRole::destructive ? palette.criticalSoft
                                                       : palette.surfaceHover;
    }
    return TokenColor::clear();
}

UI::View TembraMenuItemRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool isEnabled = context.environment<UI::IsEnabledKey>();
    auto hovering = context.state<bool>("hovering", false);
    const bool single = density == TembraMenuItemDensity::single;
    const double horizontal = menuRegister == TembraMenuItemRegister::popover ? 12 : 8;
    const double vertical = single ? 0 : 5;
    UI::FlexFrame height;
    if (single) {
        height.minHeight = 30;
    }
    auto label =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {content.frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                .alignment = UI::Alignment::leading()}),
                    trailing})
            .font(theme.font(13, selected ? TembraWeight::medium : TembraWeight::regular))
            .foregroundColor(toColor(menuItemInk(theme.palette, role, isEnabled)))
            .padding(UI::EdgeInsets{vertical, horizontal, vertical, horizontal})
            .frame(height)
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
            .background(
                WashLayer(menuItemWash(theme.palette, role, selected, hovering.get(), isEnabled), 6,
                          WashCorners{WashCorners::all}, Motion::easeOut,
                          theme.reduceMotion ? 0 : Motion::fast))
            .clipShape({UI::ShapeKind::roundedRectangle, 6});
    return UI::View(PlainButton(label, action, std::nullopt, selected))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("menuItemRow");
}

}  // namespace TembraDesignSystem
