#include "TembraDesignSystem/Select/SelectPanelRow.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

TokenColor selectRowWash(const Palette& palette, bool selected, bool highlighted, bool hovering) {
    if (selected) {
        return palette.surfaceSelected;
    }
    if (highlighted || hovering) {
        return palette.surfaceHover;
    }
    return TokenColor::clear();
}

UI::View SelectPanelRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const auto fill = selectRowWash(theme.palette, selected, highlighted, hovering.get());
    const double duration = theme.reduceMotion ? 0 : Motion::fast;
    auto label =
        UI::HStack(UI::VerticalAlignment::center, 8, {content, UI::Spacer(12), trailing})
            .padding(UI::EdgeInsets{4, 8, 4, 8})
            .frame(UI::FlexFrame{.minHeight = 30})
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
            .background(
                WashLayer(fill, 8, WashCorners{WashCorners::all}, Motion::easeOut, duration))
            .clipShape({UI::ShapeKind::roundedRectangle, 8});
    return UI::View(PlainButton(label, action, std::nullopt, selected || announcesSelected))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("selectPanelRow");
}

UI::View SelectPanelDivider::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    UI::AccessibilityInfo hidden;
    hidden.hidden = true;
    return UI::Rectangle(toColor(theme.palette.line))
        .frame(std::nullopt, 1)
        .padding(UI::EdgeInsets{4, -8, 4, -8})
        .accessibility(hidden)
        .tag("selectPanelDivider");
}

}  // namespace TembraDesignSystem
