#include <gtest/gtest.h>

#include "TembraDesignSystem/SelectableText/SelectableTextStyle.h"

namespace selectable_text_style_test {

using namespace TembraDesignSystem;
using Style = SelectableBlockStyle;

SelectableTextStyle textStyle(double inset = 0, DynamicTypeSize size = DynamicTypeSize::large,
                              const Palette& palette = Palette::light()) {
    Theme theme;
    theme.palette = palette;
    theme.fontScale = FontScale::pinned(size);
    return SelectableTextStyle{theme, inset};
}

TEST(SelectableTextStyleTest, SpaceBeforeAndTheFirstBlock) {
    const struct {
        Style style;
        double notFirst;
        double first;
    } cases[] = {
        {Style::body, 0, 0},
        {Style::heading, 20, 0},
        {Style::listItem, 8, 0},
        {Style::nestedListItem, 4, 0},
        {Style::readingLine, 4, 4},
        {Style::readingGroupLead, 24, 0},
        {Style::pageHeading, 16, 0},
        {Style::pageNestedListItem, 4, 0},
        {Style::pageLine, 4, 4},
        {Style::pageGroupLead, 12, 0},
        {Style::denseBodyGroupLead, 20, 0},
    };
    const auto style = textStyle();
    for (const auto& c : cases) {
        EXPECT_EQ(style.attributes(c.style, false).paragraph.spacingBefore, c.notFirst)
            << static_cast<int>(c.style);
        EXPECT_EQ(style.attributes(c.style, true).paragraph.spacingBefore, c.first)
            << static_cast<int>(c.style);
    }
}

TEST(SelectableTextStyleTest, LineHeightsFollowTheScaledSizeButBodySpacingDoesNot) {
    const auto normal = textStyle();
    const struct {
        Style style;
        double lineHeight;
    } cases[] = {{Style::listItem, 21},    {Style::pageListItem, 26}, {Style::denseBody, 21},
                 {Style::readingLine, 23}, {Style::pageHeading, 14},  {Style::pageGroupLead, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(normal.attributes(c.style, false).paragraph.fixedLineHeight, c.lineHeight)
            << static_cast<int>(c.style);
    }
    EXPECT_EQ(normal.attributes(Style::heading, false).paragraph.fixedLineHeight, std::nullopt);
    EXPECT_EQ(normal.attributes(Style::body, false).paragraph.fixedLineHeight, std::nullopt);

    const auto larger = textStyle(0, DynamicTypeSize::accessibility2);
    const auto list = larger.attributes(Style::listItem, false);
    EXPECT_GT(*list.paragraph.fixedLineHeight, 21);
    EXPECT_EQ(*list.paragraph.fixedLineHeight, std::round(1.5 * list.font.size));
    EXPECT_GT(*larger.attributes(Style::pageListItem, false).paragraph.fixedLineHeight, 26);
    EXPECT_DOUBLE_EQ(larger.attributes(Style::body, false).paragraph.lineSpacing, 8.68);
    EXPECT_DOUBLE_EQ(normal.attributes(Style::body, false).paragraph.lineSpacing, 8.68);
}

TEST(SelectableTextStyleTest, ListIndentsAndTheirOneTabStop) {
    const auto style = textStyle(10);
    const auto nested = style.attributes(Style::nestedListItem, false).paragraph;
    EXPECT_EQ(nested.firstLineHeadIndent, 26);
    EXPECT_EQ(nested.headIndent, 42);
    EXPECT_EQ(nested.tabStops, std::vector<double>{42});
    EXPECT_EQ(nested.defaultTabInterval, 16);

    const auto item = style.attributes(Style::pageListItem, true).paragraph;
    EXPECT_EQ(item.firstLineHeadIndent, 10);
    EXPECT_EQ(item.headIndent, 26);
    EXPECT_EQ(item.tabStops, std::vector<double>{26});

    const auto body = style.attributes(Style::body, false).paragraph;
    EXPECT_EQ(body.firstLineHeadIndent, 10);
    EXPECT_EQ(body.headIndent, 10);
    EXPECT_EQ(body.spacingAfter, 32);
    EXPECT_EQ(body.tabStops, std::nullopt);
}

TEST(SelectableTextStyleTest, InkWeightAndKern) {
    const Palette& palette = Palette::dark();
    const auto style = textStyle(0, DynamicTypeSize::large, palette);
    const auto heading = style.attributes(Style::heading, false);
    EXPECT_EQ(heading.foreground, palette.inkSecondary);
    EXPECT_EQ(heading.font.size, 15);
    EXPECT_EQ(heading.font.weight, numericValue(TembraWeight::semibold));
    EXPECT_DOUBLE_EQ(*heading.kern, -0.15);
    EXPECT_DOUBLE_EQ(*style.attributes(Style::pageHeading, false).kern, 0.66);
    EXPECT_EQ(style.attributes(Style::body, false).kern, std::nullopt);
    EXPECT_EQ(style.attributes(Style::nestedListItem, false).foreground, palette.inkTertiary);
    EXPECT_EQ(style.attributes(Style::bodySecondary, false).foreground, palette.inkSecondary);
    EXPECT_EQ(style.attributes(Style::pageProse, false).font.weight,
              numericValue(TembraWeight::regular));
    EXPECT_EQ(style.markColors(), std::make_pair(palette.searchMarkFill, palette.searchMarkInk));
}

TEST(SelectableTextStyleTest, EqualityCoversInsetAndFontScale) {
    EXPECT_EQ(textStyle(4), textStyle(4));
    EXPECT_NE(textStyle(4), textStyle(5));
    EXPECT_NE(textStyle(4, DynamicTypeSize::large), textStyle(4, DynamicTypeSize::xLarge));
    EXPECT_NE(textStyle(4, DynamicTypeSize::large, Palette::light()),
              textStyle(4, DynamicTypeSize::large, Palette::dark()));
}

}  // namespace selectable_text_style_test
