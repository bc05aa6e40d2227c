#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraDesignSystem/Controls/TembraSelectionBar.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace tembra_selection_bar_test {

using namespace TembraDesignSystem;
using Bar = TembraSelectionBar;

Bar::Act act(Bar::Glyph glyph, std::string key, bool isOn, int* clicks = nullptr) {
    return Bar::Act(std::move(glyph), {std::move(key)}, isOn, [clicks] {
        if (clicks != nullptr)
            ++*clicks;
    });
}

const UI::LaidOutNode* bar(const UI::LaidOutNode& tree) {
    return tree.findTag("selectionBar");
}

std::vector<const UI::LaidOutNode*> tagged(const UI::LaidOutNode& tree, const std::string& tag) {
    return tree.findAll([&](const UI::LaidOutNode& n) { return n.tag == tag; });
}

TEST(TembraSelectionBarTest, EmptyBarsKeepTheirChromeSize) {
    struct Case {
        Bar::Dress dress;
        double width, height;
    };
    for (const auto& c :
         std::vector<Case>{{Bar::Dress::overlay, 8, 32}, {Bar::Dress::floatingChrome, 6, 6}}) {
        auto host = Testing::host(UI::View(Bar(c.dress, {"bar"}, {})).fixedSize());
        const auto tree = Testing::settled(*host);
        const auto* node = bar(tree);
        ASSERT_NE(node, nullptr);
        EXPECT_DOUBLE_EQ(node->frame.width, c.width);
        EXPECT_DOUBLE_EQ(node->frame.height, c.height);
    }
}

TEST(TembraSelectionBarTest, SeparatorsAreDrawnAsGivenInBothDresses) {
    for (const auto dress : {Bar::Dress::overlay, Bar::Dress::floatingChrome}) {
        std::vector<Bar::Item> items{
            Bar::Separator{}, act(Bar::Glyph::icon(IconName::link), "a", false), Bar::Separator{},
            Bar::Separator{}, act(Bar::Glyph::icon(IconName::link), "b", false), Bar::Separator{}};
        auto host = Testing::host(UI::View(Bar(dress, {"bar"}, items)).fixedSize());
        const auto tree = Testing::settled(*host);
        const auto separators = tagged(tree, "selectionBarSeparator");
        ASSERT_EQ(separators.size(), 4u);
        const auto* first = tree.findText("a");
        const auto* second = tree.findText("b");
        if (dress == Bar::Dress::floatingChrome) {
            // Titles of icon acts are their accessibility keys in this dress.
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_LT(separators[0]->frame.maxX(), first->frame.x);
            EXPECT_GT(separators[1]->frame.x, first->frame.maxX());
            EXPECT_LT(separators[2]->frame.maxX(), second->frame.x);
            EXPECT_GT(separators[3]->frame.x, second->frame.maxX());
            EXPECT_DOUBLE_EQ(separators[0]->frame.height, 14);
        } else {
            EXPECT_DOUBLE_EQ(separators[0]->frame.width, 9);
            EXPECT_TRUE(separators[0]->accessibilityHidden);
        }
    }
}

TEST(TembraSelectionBarTest, OverlayActColoursFollowOnStateAndHover) {
    const auto& p = Theme::light().palette;
    EXPECT_EQ(selectionBarOverlayColors(p, true, true),
              (SelectionBarOverlayColors{p.accent, p.surfaceSelected}));
    EXPECT_EQ(selectionBarOverlayColors(p, true, false),
              (SelectionBarOverlayColors{p.accent, p.surfaceSelected}));
    EXPECT_EQ(selectionBarOverlayColors(p, false, true),
              (SelectionBarOverlayColors{p.ink, p.surfaceHover}));
    EXPECT_EQ(selectionBarOverlayColors(p, false, false),
              (SelectionBarOverlayColors{p.inkSecondary, TokenColor::clear()}));

    int clicks = 0;
    auto host =
        Testing::host(UI::View(Bar(Bar::Dress::overlay, {"bar"},
                                   {act(Bar::Glyph::icon(IconName::link), "off", false, &clicks),
                                    act(Bar::Glyph::icon(IconName::link), "on", true)}))
                          .fixedSize());
    auto tree = Testing::settled(*host);
    auto acts = tagged(tree, "selectionBarAct");
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_NE(Testing::washFill(*acts[0]), Testing::color(p.surfaceHover));
    const auto offFrame = acts[0]->frame;
    EXPECT_GE(offFrame.width, 26);
    EXPECT_GE(offFrame.height, 26);
    EXPECT_EQ(Testing::washFill(*acts[1]), Testing::color(p.surfaceSelected));
    EXPECT_NE(acts[1]->find([](const UI::LaidOutNode& n) { return n.isButton && n.isSelected; }),
              nullptr);
    EXPECT_EQ(host->tooltipAt({offFrame.midX(), offFrame.midY()}), "off");

    // Hover in: ink and wash; the very edge of the minimum frame still takes the click.
    host->pointerMoved({offFrame.midX(), offFrame.midY()});
    tree = Testing::settled(*host);
    acts = tagged(tree, "selectionBarAct");
    EXPECT_EQ(Testing::washFill(*acts[0]), Testing::color(p.surfaceHover));
    host->click({offFrame.x + 1, offFrame.y + 1});
    EXPECT_EQ(clicks, 1);
}

TEST(TembraSelectionBarTest, TextGlyphFontsFollowMonoAndWeight) {
    const auto& theme = Theme::light();
    auto host = Testing::host(
        UI::View(
            Bar(Bar::Dress::overlay, {"bar"},
                {act(Bar::Glyph::text({"M"}, TembraWeight::bold, false, false, true), "m", false),
                 act(Bar::Glyph::text({"S"}, TembraWeight::bold, true, true, false), "s", false),
                 act(Bar::Glyph::labelled({"Link"}, std::nullopt), "l", false)}))
            .fixedSize());
    const auto tree = Testing::settled(*host);
    const auto* mono = tree.findText("M");
    const auto* styled = tree.findText("S");
    const auto* labelled = tree.findText("Link");
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(styled, nullptr);
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(*mono->font, theme.monospacedFont(11, TembraWeight::bold));
    auto expected = theme.font(12, TembraWeight::bold);
    expected.italic = true;
    expected.strikethrough = true;
    EXPECT_EQ(*styled->font, expected);
    EXPECT_EQ(*labelled->font, theme.font(12, TembraWeight::medium));
    // Without an icon the labelled glyph is the text alone, with no leading gap.
    const auto acts = tagged(tree, "selectionBarAct");
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_DOUBLE_EQ(labelled->frame.x - acts[2]->frame.x, 8);
}

TEST(TembraSelectionBarTest, FloatingChromeDrawsAnOnActLikeAnOffOne) {
    auto draw = [](bool isOn) {
        auto host = Testing::host(
            UI::View(Bar(Bar::Dress::floatingChrome, {"bar"},
                         {act(Bar::Glyph::text({"B"}, TembraWeight::bold, false, false, false),
                              "bold", isOn)}))
                .fixedSize());
        return Testing::settled(*host);
    };
    const auto on = draw(true);
    const auto off = draw(false);
    EXPECT_EQ(on.dump(), off.dump());
    // A text glyph is titled with the act's key and has no icon in this dress.
    EXPECT_NE(on.findText("bold"), nullptr);
    EXPECT_EQ(on.findText("B"), nullptr);
    EXPECT_EQ(on.findTag("selectionBar")->accessibilityLabel, "bar");
}

}  // namespace tembra_selection_bar_test
