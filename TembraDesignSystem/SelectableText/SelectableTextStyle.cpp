#include "TembraDesignSystem/SelectableText/SelectableTextStyle.h"

#include <cmath>

namespace TembraDesignSystem {

namespace selectable_text_style_detail {

constexpr double listIndentStep = 16;

struct Recipe {
    double designSize;
    TembraWeight weight;
    TokenColor Palette::*ink;
    double spacingBefore;  // when not first
    bool firstDropsSpacing;
    double spacingAfter;
    std::optional<double> lineHeightRatio;
    int listLevel;  // 0 for no list
    std::optional<double> kern;
};

constexpr auto none = std::nullopt;

Recipe lineRecipe(double size, double lineHeightAtDefault, double before) {
    return {
        size, TembraWeight::regular, &Palette::ink, before, false, 0, lineHeightAtDefault / size, 0,
        none};
}

Recipe groupLeadRecipe(double before) {
    return {10, TembraWeight::regular, &Palette::inkTertiary, before, true, 0, 3.0, 0, none};
}

Recipe listRecipe(double size, TokenColor Palette::*ink, double before, int level) {
    const double ratio = size == 14 ? 1.5 : 26.0 / 17.0;
    return {size, TembraWeight::regular, ink, before, true, 0, ratio, level, none};
}

Recipe recipe(SelectableBlockStyle style) {
    using S = SelectableBlockStyle;
    using W = TembraWeight;
    switch (style) {
        case S::body:
            return {14, W::regular, &Palette::ink, 0, false, 32, none, 0, none};
        case S::bodySecondary:
            return {14, W::regular, &Palette::inkSecondary, 0, false, 12, 1.62, 0, none};
        case S::heading:
            return {15, W::semibold, &Palette::inkSecondary, 20, true, 0, none, 0, -0.15};
        case S::listItem:
            return listRecipe(14, &Palette::inkSecondary, 8, 1);
        case S::nestedListItem:
            return listRecipe(14, &Palette::inkTertiary, 4, 2);
        case S::denseBody:
            return lineRecipe(13, 21, 0);
        case S::denseBodyGroupLead:
            return groupLeadRecipe(20);
        case S::readingLine:
            return lineRecipe(14, 23, 4);
        case S::readingGroupLead:
            return groupLeadRecipe(24);
        case S::pageProse:
            return lineRecipe(17, 26, 0);
        case S::pageHeading:
            return {11, W::semibold, &Palette::inkTertiary, 16, true, 0, 14.0 / 11.0, 0, 11 * 0.06};
        case S::pageListItem:
            return listRecipe(17, &Palette::ink, 4, 1);
        case S::pageNestedListItem:
            return listRecipe(17, &Palette::inkSecondary, 4, 2);
        case S::pageLine:
            return lineRecipe(17, 26, 4);
        case S::pageGroupLead:
            return groupLeadRecipe(12);
    }
    return recipe(S::body);
}

}  // namespace selectable_text_style_detail

SelectableTextAttributes SelectableTextStyle::attributes(SelectableBlockStyle style,
                                                         bool isFirst) const {
    using namespace selectable_text_style_detail;
    const Recipe r = recipe(style);
    const double size = theme.scaledSize(r.designSize);

    SelectableParagraphStyle paragraph;
    paragraph.firstLineHeadIndent = leadingInset;
    paragraph.headIndent = leadingInset;
    paragraph.spacingBefore = (isFirst && r.firstDropsSpacing) ? 0 : r.spacingBefore;
    paragraph.spacingAfter = r.spacingAfter;
    if (r.lineHeightRatio)
        paragraph.fixedLineHeight = std::round(*r.lineHeightRatio * size);
    // The body keeps the font's own line height and a fixed gap that does not follow the scale.
    if (style == SelectableBlockStyle::body)
        paragraph.lineSpacing = 14 * 0.62;
    if (r.listLevel > 0) {
        paragraph.firstLineHeadIndent = leadingInset + listIndentStep * (r.listLevel - 1);
        paragraph.headIndent = leadingInset + listIndentStep * r.listLevel;
        // One stop at the wrap indent, so text after the bullet's tab lines up with wrapped lines.
        paragraph.tabStops = std::vector<double>{paragraph.headIndent};
        paragraph.defaultTabInterval = listIndentStep;
    }

    return SelectableTextAttributes{
        TembraSystemFont::font(size, r.weight, DigitStyle::proportional), theme.palette.*r.ink,
        paragraph, r.kern};
}

std::pair<TokenColor, TokenColor> SelectableTextStyle::markColors() const {
    return {theme.palette.searchMarkFill, theme.palette.searchMarkInk};
}

}  // namespace TembraDesignSystem
