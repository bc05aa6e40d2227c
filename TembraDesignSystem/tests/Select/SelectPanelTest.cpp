#include <gtest/gtest.h>

#include <optional>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Select/SelectOption.h"
#include "TembraDesignSystem/Select/SelectPanelChrome.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace select_panel_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;
using W = SelectPanelWidth;

// Content with an ideal size that accepts any other.
UI::View flexible(double width, double height) {
    return UI::Fill({}).frame(UI::FlexFrame{.minWidth = 0,
                                            .idealWidth = width,
                                            .maxWidth = UI::infinity,
                                            .minHeight = 0,
                                            .idealHeight = height,
                                            .maxHeight = UI::infinity});
}

TEST(SelectPanelChromeTest, SizingByModeWidthRuleHeightLimitAndCap) {
    struct Case {
        const char* what;
        double minWidth, triggerWidth;
        W width;
        std::optional<double> maxHeight;
        bool shrinkWraps;
        std::optional<double> cap;
        UI::Size content;
        std::optional<double> expectWidth;  // exact, else at least `atLeastWidth`
        double atLeastWidth;
        double expectHeight;
    };
    const Case cases[] = {
        {"fixed default",
         140,
         0,
         W::fitsContent,
         std::nullopt,
         false,
         std::nullopt,
         {50, 40},
         140,
         0,
         320},
        {"fixed capped", 140, 0, W::fitsContent, std::nullopt, false, 200, {50, 40}, 140, 0, 200},
        {"fixed max under cap", 140, 0, W::matchesTrigger, 280, false, 400, {50, 40}, 140, 0, 280},
        {"fixed measured trigger",
         140,
         220,
         W::fitsContent,
         std::nullopt,
         false,
         std::nullopt,
         {50, 40},
         220,
         0,
         320},
        {"hugging short", 200, 0, W::fitsContent, 320, true, std::nullopt, {120, 100}, 200, 0, 100},
        {"hugging tall", 200, 0, W::fitsContent, 320, true, std::nullopt, {120, 900}, 200, 0, 320},
        {"hugging capped", 200, 0, W::fitsContent, 320, true, 150, {120, 900}, 200, 0, 150},
        {"fits wide content",
         200,
         500,
         W::fitsContent,
         320,
         true,
         std::nullopt,
         {260, 100},
         260,
         0,
         100},
        {"matches trigger",
         200,
         320,
         W::matchesTrigger,
         320,
         true,
         std::nullopt,
         {120, 100},
         std::nullopt,
         320,
         100},
    };
    for (const auto& c : cases) {
        auto panel =
            UI::View(SelectPanelChrome(flexible(c.content.width, c.content.height), c.minWidth,
                                       c.triggerWidth, c.width, c.maxHeight, c.shrinkWraps))
                .environment<AnchoredPanelHeightCapKey>(c.cap);
        auto h = host(UI::VStack(UI::HorizontalAlignment::leading, 0, {panel, UI::Spacer()})
                          .frame(600, 1000, UI::Alignment::topLeading()),
                      {600, 1000});
        const auto frame = settled(*h).findTag("selectPanelChrome")->frame;
        if (c.expectWidth) {
            EXPECT_EQ(frame.width, *c.expectWidth) << c.what;
        } else {
            EXPECT_GE(frame.width, c.atLeastWidth) << c.what;
        }
        EXPECT_EQ(frame.height, c.expectHeight) << c.what;
    }
}

TEST(SelectPanelRowTest, WashHeightAndTrailingEdge) {
    const Palette& p = Theme::light().palette;
    EXPECT_EQ(selectRowWash(p, true, true, true), p.surfaceSelected);
    EXPECT_EQ(selectRowWash(p, false, true, false), p.surfaceHover);
    EXPECT_EQ(selectRowWash(p, false, false, true), p.surfaceHover);
    EXPECT_EQ(selectRowWash(p, false, false, false), TokenColor::clear());

    int clicks = 0;
    auto rows =
        UI::VStack(UI::HorizontalAlignment::leading, 0,
                   {UI::View(SelectPanelRow(
                                 true, true, [&] { ++clicks; }, UI::Text("Hi"), UI::Text("3")))
                        .tag("selected"),
                    UI::View(SelectPanelRow(
                                 false, true, [] {}, UI::Text("Highlighted")))
                        .tag("highlighted"),
                    SelectPanelDivider()});
    auto h = host(rows.frame(240, 200, UI::Alignment::topLeading()), {240, 200});
    h->pointerMoved({100, 10});
    const auto tree = settled(*h);
    const auto* selected = tree.findTag("selected");
    EXPECT_EQ(washFill(*selected), color(p.surfaceSelected));
    EXPECT_EQ(washFill(*tree.findTag("highlighted")), color(p.surfaceHover));
    EXPECT_EQ(selected->frame.height, 30);
    EXPECT_NEAR(selected->frame.width, 240, 1e-9);
    EXPECT_NEAR(tree.findText("3")->frame.maxX(), 240 - 8, 1e-9);
    // A click in the empty middle counts.
    h->click({120, 15});
    EXPECT_EQ(clicks, 1);
    const auto* rule = tree.findTag("selectPanelDivider");
    EXPECT_TRUE(rule->accessibilityHidden);
    const auto* line = rule->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
    EXPECT_EQ(line->frame.width, 240 + 16);
    EXPECT_EQ(line->frame.height, 1);
}

TEST(SelectPanelRowTest, CompactRowsWeighSelectionAndKeepOneLine) {
    const Palette& p = Theme::light().palette;
    auto rows = UI::VStack(
        UI::HorizontalAlignment::leading, 0,
        {UI::View(CompactSelectRow(SelectLabel::verbatim("09"), true, false, [] {})).tag("on"),
         UI::View(CompactSelectRow(SelectLabel::verbatim("a label far longer than the row is"),
                                   false, true, [] {}))
             .tag("off")});
    auto h = host(rows.frame(80, 100, UI::Alignment::topLeading()), {80, 100});
    const auto tree = settled(*h);
    EXPECT_EQ(tree.findText("09")->font->weight, 500);
    EXPECT_EQ(washFill(*tree.findTag("on")), color(p.surfaceSelected));
    const auto* off = tree.findTag("off");
    EXPECT_EQ(washFill(*off), color(p.surfaceHover));
    EXPECT_EQ(off->frame.height, 30);
    EXPECT_EQ(tree.findText("a label far longer than the row is")->font->weight, 400);
}

TEST(SelectOptionTest, KeyedAndVerbatimLabels) {
    const auto keyed = SelectOption<int>::keyed(1, "search.placeholder");
    const auto verbatim = SelectOption<int>::verbatim(2, "search.placeholder", IconName::tags, "x");
    EXPECT_EQ(keyed.label.resolved(), "Search");
    EXPECT_FALSE(keyed.description);
    EXPECT_FALSE(keyed.icon);
    EXPECT_EQ(verbatim.label.resolved(), "search.placeholder");
    EXPECT_EQ(verbatim.description->resolved(), "x");
    EXPECT_EQ(verbatim.id(), 2);
}

}  // namespace select_panel_test
