#include "TembraDesignSystem/Rows/Row.h"

#include "TembraDesignSystem/Components/WashLayer.h"
#include "TembraDesignSystem/Controls/PlainButton.h"

namespace TembraDesignSystem {

RowDensityMetrics metrics(RowDensity density) {
    switch (density) {
        case RowDensity::list:
            return {12, 12, 8, 44};
        case RowDensity::compact:
            return {8, 8, 0, 36};
        case RowDensity::rail:
            return {8, 8, 0, 32};
        case RowDensity::rank:
            return {12, 8, 4, 36};
        case RowDensity::speaker:
            return {8, 8, 8, 36};
        case RowDensity::note:
            return {8, 16, 8, 0};
        case RowDensity::spacious:
            return {16, 16, 12, 44};
    }
    return {12, 12, 8, 44};
}

namespace {

struct RowWash final : UI::CompositeView {
    RowWash(std::shared_ptr<RowHoverState> hover, bool selected, bool highlighted, RowCorner corner,
            std::optional<int> separatorIndex, const Palette& palette, bool reduceMotion)
        : hover(std::move(hover)),
          selected(selected),
          highlighted(highlighted),
          corner(corner),
          separatorIndex(separatorIndex),
          palette(palette),
          reduceMotion(reduceMotion) {}

    std::shared_ptr<RowHoverState> hover;
    bool selected;
    bool highlighted;
    RowCorner corner;
    std::optional<int> separatorIndex;
    const Palette& palette;
    bool reduceMotion;

    UI::View body(UI::Context&) const override {
        const bool hovering = hover->isHovering();
        TokenColor fill = TokenColor::clear();
        bool washed = false;
        if (selected) {
            fill = palette.surfaceSelected;
            washed = true;
        } else if (hovering || highlighted) {
            fill = palette.surfaceHover;
            washed = true;
        }
        UI::View wash =
            WashLayer(fill, corner == RowCorner::rounded ? 8 : 0, WashCorners{WashCorners::all},
                      Motion::easeOut, reduceMotion ? 0 : 0.12);
        const auto index = separatorIndex;
        return wash.transformPreference<RowSeparatorSuppressionKey>(
            [washed, index](std::set<int>& value) {
                if (washed && index) {
                    value.insert(*index);
                }
            });
    }
};

struct RowChrome final : UI::CompositeView {
    explicit RowChrome(Row row) : row(std::move(row)) {}
    Row row;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const auto separatorIndex = context.environment<RowSeparatorIndexKey>();
        const ListRowHover hover(context);
        const auto box = hover.wrappedValue();
        const RowDensityMetrics m = metrics(row.density);

        auto strip = UI::HStack(UI::VerticalAlignment::center, m.contentSpacing, row.content)
                         .padding(UI::EdgeInsets::horizontal(m.horizontalPadding))
                         .padding(UI::EdgeInsets::vertical(m.verticalPadding))
                         .frame(UI::FlexFrame{.minHeight = m.minimumHeight})
                         .fixedSize(false, true)
                         .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                              .alignment = UI::Alignment::leading()})
                         .background(RowWash(box, row.selected, row.highlighted, row.corner,
                                             separatorIndex, theme.palette, theme.reduceMotion))
                         .contentShape({})
                         .environment<RowHoverKey>(box);
        UI::View interactive =
            row.action ? UI::View(PlainButton(strip, row.action, std::nullopt, row.selected))
                       : strip.accessibility(UI::AccessibilityInfo{});
        return hover.tracking(interactive);
    }
};

}  // namespace

UI::View Row::body(UI::Context&) const {
    return RowChrome(*this);
}

UI::View RowBoxWash::body(UI::Context& context) const {
    const auto& palette = context.environment<TembraThemeKey>().palette;
    TokenColor color = TokenColor::clear();
    if (selected) {
        color = palette.surfaceSelected;
    } else if (focused || hover->isHovering()) {
        color = palette.surfaceHover;
    }
    return UI::Fill(toColor(color));
}

}  // namespace TembraDesignSystem
