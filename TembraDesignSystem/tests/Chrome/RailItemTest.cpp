#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TembraDesignSystem/Chrome/RailItem.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace rail_item_test {

using namespace TembraDesignSystem;

TEST(RailCollapse, NarrowBelow1024AndTheUserDecidesAtAndAbove) {
    struct Case {
        bool userCollapsed;
        double width;
        bool collapsed;
        bool narrow;
    };
    const Case cases[] = {
        {false, 1023.5, true, true},
        {false, 1024, false, false},
        {true, 1024, true, false},
        {true, 1600, true, false},
        {false, 1600, false, false},
        {false, std::numeric_limits<double>::quiet_NaN(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RailCollapse::isCollapsed(c.userCollapsed, c.width), c.collapsed) << c.width;
        EXPECT_EQ(RailCollapse::isNarrow(c.width), c.narrow) << c.width;
    }
    EXPECT_EQ(RailCollapse::railWidth(true), 64);
    EXPECT_EQ(RailCollapse::railWidth(false), 248);
}

UI::View item(std::optional<std::int64_t> badge, bool collapsed, bool active, int* clicks,
              const Theme& theme = Theme::light()) {
    return UI::View(RailItem(Destination::actionItems, active, badge, collapsed,
                             [clicks] { ++*clicks; }))
        .frame(248, std::nullopt)
        .environment<TembraThemeKey>(theme);
}

TEST(RailItem, BadgesPrintAsPassedAndTheCollapsedFormShowsOnlyTheIcon) {
    int clicks = 0;
    for (const auto& [badge, shown] :
         {std::pair<std::optional<std::int64_t>, const char*>{std::nullopt, nullptr},
          {0, "0"},
          {1234, "1234"},
          {-3, "-3"}}) {
        auto host = Testing::host(item(badge, false, false, &clicks));
        const auto tree = Testing::settled(*host);
        const auto* drawn = tree.findTag("railItemBadge");
        EXPECT_EQ(drawn != nullptr, shown != nullptr);
        if (drawn != nullptr)
            EXPECT_EQ(drawn->text, shown);
        EXPECT_FALSE(tree.findTag("railItem.actionItems")->help.has_value())
            << "an expanded row has no tooltip";
    }

    auto host = Testing::host(item(7, true, false, &clicks));
    const auto tree = Testing::settled(*host);
    const auto* row = tree.findTag("railItem.actionItems");
    EXPECT_EQ(tree.findTag("railItemBadge"), nullptr);
    EXPECT_EQ(tree.findTag("railItemTitle"), nullptr);
    EXPECT_EQ(row->help, Strings::localized({"nav.actionItems", {}}));
    const auto* icon = tree.findTag("railItemIcon");
    EXPECT_NEAR(icon->frame.midX(), row->frame.midX(), 0.5) << "the icon is centred";
}

TEST(RailItem, ActiveWinsOverHoverAndTheWholeRowTakesTheClick) {
    const auto& palette = Theme::light().palette;
    struct Case {
        bool active;
        bool hovered;
        TokenColor ink;
        TokenColor badge;
        TokenColor wash;
    };
    const Case cases[] = {
        {true, true, palette.accent, palette.accent, palette.railActive},
        {true, false, palette.accent, palette.accent, palette.railActive},
        {false, true, palette.railTextBright, palette.railTextMuted, palette.railHover},
        {false, false, palette.railText, palette.railTextMuted, TokenColor::clear()},
    };
    for (const Case& c : cases) {
        int clicks = 0;
        auto host = Testing::host(item(5, false, c.active, &clicks), {248, 60});
        auto tree = Testing::settled(*host);
        const auto* row = tree.findTag("railItem.actionItems");
        if (c.hovered) {
            host->pointerMoved({row->frame.midX(), row->frame.midY()});
            tree = Testing::settled(*host);
            row = tree.findTag("railItem.actionItems");
        }
        EXPECT_EQ(tree.findTag("railItemTitle")->foreground, Testing::color(c.ink));
        EXPECT_EQ(tree.findTag("railItemBadge")->foreground, Testing::color(c.badge));
        EXPECT_EQ(Testing::washFill(*row), Testing::color(c.wash));
        const auto* button = row->find([](const UI::LaidOutNode& n) { return n.isButton; });
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isSelected, c.active);
        // Empty space between the title and the badge.
        const auto* title = tree.findTag("railItemTitle");
        const auto* badge = tree.findTag("railItemBadge");
        host->click({(title->frame.maxX() + badge->frame.minX()) / 2, row->frame.midY()});
        EXPECT_EQ(clicks, 1);
        EXPECT_GE(row->frame.height, 32);
    }
}

TEST(RailSectionLabel, UpperCaseWithFixedSpacing) {
    auto host = Testing::host(UI::View(RailSectionLabel("nav.section.workspace"))
                                  .environment<TembraThemeKey>(Theme::dark()));
    const auto tree = Testing::settled(*host);
    const auto* label = tree.find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "WORKSPACE");
    EXPECT_DOUBLE_EQ(label->font->tracking, 0.66);
    EXPECT_EQ(label->foreground, Testing::color(Theme::dark().palette.railTextMuted));
}

}  // namespace rail_item_test
