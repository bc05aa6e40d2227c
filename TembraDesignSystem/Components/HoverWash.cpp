#include "TembraDesignSystem/Components/HoverWash.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View HoverWash::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const bool hovered = hovering.get() || context.environment<PreviewHoverKey>();
    const TokenColor fill = hovered ? theme.palette.*wash : TokenColor::clear();
    const double duration = theme.reduceMotion ? 0 : Motion::fast;
    return content
        .background(UI::View(WashLayer(fill, radius, WashCorners{WashCorners::all}, Motion::easeOut,
                                       duration))
                        .tag("hoverWash"))
        .contentShape({UI::ShapeKind::roundedRectangle, radius, nullptr, 0})
        .onHover([hovering](bool inside) { hovering.set(inside); });
}

UI::View hoverWash(UI::View content, double radius, PaletteRole wash) {
    return HoverWash(std::move(content), radius, wash);
}

UI::View hostedMount(UI::View content) {
    return UI::Fill(UI::Color{0, 0, 0, 0}).overlay(std::move(content));
}

}  // namespace TembraDesignSystem
