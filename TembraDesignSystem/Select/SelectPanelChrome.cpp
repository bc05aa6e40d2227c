#include "TembraDesignSystem/Select/SelectPanelChrome.h"

#include <algorithm>

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace select_panel_chrome_detail {

constexpr double fixedDefaultHeight = 320;

UI::View fixedFrame(UI::View content, double width, std::optional<double> maxHeight,
                    std::optional<double> cap) {
    const double base = maxHeight.value_or(fixedDefaultHeight);
    const double height = cap && base > *cap ? *cap : base;
    return content.frame(width, height, UI::Alignment::top());
}

UI::View hugging(UI::View content, double minWidth, double triggerWidth, SelectPanelWidth width,
                 std::optional<double> maxHeight, std::optional<double> cap) {
    if (maxHeight) {
        const double limit = cap ? std::min(*cap, *maxHeight) : *maxHeight;
        content = content.frame(UI::FlexFrame{.maxHeight = limit}).fixedSize(false, true);
    }
    const bool fits = width == SelectPanelWidth::fitsContent;
    content = content.frame(UI::FlexFrame{.minWidth = std::max(minWidth, fits ? 0 : triggerWidth),
                                          .alignment = UI::Alignment::leading()});
    return fits ? content.fixedSize(true, false) : content;
}

}  // namespace select_panel_chrome_detail

UI::View SelectPanelChrome::body(UI::Context& context) const {
    using namespace select_panel_chrome_detail;
    const auto cap = context.environment<AnchoredPanelHeightCapKey>();
    auto sized = shrinkWraps
                     ? hugging(content, minWidth, triggerWidth, width, maxHeight, cap)
                     : fixedFrame(content, std::max(minWidth, triggerWidth), maxHeight, cap);
    return tembraOverlayCard(sized, 12, Elevation::overlay).tag("selectPanelChrome");
}

UI::View CompactSelectRow::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto hovering = context.state<bool>("hovering", false);
    const auto fill = selectRowWash(theme.palette, selected, highlighted, hovering.get());
    const double duration = theme.reduceMotion ? 0 : Motion::fast;
    auto text = label.text()
                    .font(theme.font(13, selected ? TembraWeight::medium : TembraWeight::regular))
                    .foregroundColor(toColor(theme.palette.ink))
                    .lineLimit(1)
                    .frame(UI::FlexFrame{.maxWidth = UI::infinity})
                    .padding(UI::EdgeInsets{0, 8, 0, 8})
                    .frame(UI::FlexFrame{.minHeight = 30})
                    .background(WashLayer(fill, 8, WashCorners{WashCorners::all}, Motion::easeOut,
                                          duration))
                    .clipShape({UI::ShapeKind::roundedRectangle, 8});
    return UI::View(PlainButton(text, action, std::nullopt, selected))
        .onHover([hovering](bool inside) { hovering.set(inside); })
        .tag("compactSelectRow");
}

}  // namespace TembraDesignSystem
