#include <gtest/gtest.h>

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Components/LinkButton.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;
using UI::LaidOutNode;

const LaidOutNode* byTag(const LaidOutNode& tree, const std::string& tag) {
    return tree.findTag(tag);
}

TEST(ChipTest, LabelAloneHasItsMinimumHeightAndInsets) {
    auto host = Testing::host(UI::View(Chip(DisplayText::verbatim("Tag"))).tag("chip"));
    const auto tree = host->inspect();
    const auto chip = byTag(tree, "chip")->frame;
    const auto label = byTag(tree, "chipLabel")->frame;
    EXPECT_GE(chip.height, 22);
    EXPECT_NEAR(label.x - chip.x, 8, 1e-9);
    EXPECT_NEAR(chip.maxX() - label.maxX(), 8, 1e-9);
    EXPECT_EQ(byTag(tree, "chipFill")->fill, Testing::color(Palette::light().surfaceSunken));
    EXPECT_EQ(byTag(tree, "chipLabel")->font->size, 11);
}

TEST(ChipTest, EveryPartInOrderFourPointsApartAndAccentColours) {
    int removed = 0;
    const TokenColor dot = TokenColor::hex(0x5E97B0);
    auto host = Testing::host(
        Chip(DisplayText::verbatim("Tag"), dot, IconName::tags, true, 1234, [&] { ++removed; }));
    const auto tree = host->inspect();
    const std::vector<std::string> order{"chipDot", "chipIcon", "chipLabel", "chipCount",
                                         "chipRemove"};
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_NEAR(byTag(tree, order[i])->frame.x - byTag(tree, order[i - 1])->frame.maxX(), 4,
                    1e-9)
            << order[i];
    }
    const auto& p = Palette::light();
    EXPECT_EQ(byTag(tree, "chipLabel")->foreground, Testing::color(p.accent));
    EXPECT_EQ(byTag(tree, "chipCount")->text, "1234");
    EXPECT_EQ(byTag(tree, "chipFill")->fill, Testing::color(p.accentSoft));
    EXPECT_EQ(byTag(tree, "chipDot")->fill, Testing::color(dot));
    const auto* removeIcon =
        byTag(tree, "chipRemove")->find([](const LaidOutNode& n) { return n.kind == "Shape"; });
    EXPECT_EQ(removeIcon->stroke, Testing::color(p.inkTertiary));
    EXPECT_NE(tree.find([](const LaidOutNode& n) { return n.accessibilityLabel == "Remove"; }),
              nullptr);
    const auto remove = byTag(tree, "chipRemove")->frame;
    host->click({remove.midX(), remove.midY()});
    EXPECT_EQ(removed, 1);
}

TEST(ChipTest, NegativeCountAndNoRemoveButton) {
    auto host =
        Testing::host(Chip(DisplayText::verbatim("Tag"), std::nullopt, std::nullopt, false, -2));
    const auto tree = host->inspect();
    EXPECT_EQ(byTag(tree, "chipCount")->text, "-2");
    EXPECT_EQ(byTag(tree, "chipRemove"), nullptr);
}

TEST(CountChipTest, ZeroTakesNoSpaceOtherwiseAtLeastTwentySquare) {
    auto zero = Testing::host(
        UI::HStack(UI::VerticalAlignment::center, 0,
                   {UI::View(CountChip(0)), UI::Fill({}).frame(10, 10).tag("after")}));
    EXPECT_EQ(zero->inspect()
                  .find([](const LaidOutNode& n) { return n.kind == "CountChip"; })
                  ->frame.width,
              0);
    auto seven = Testing::host(UI::View(CountChip(7)).tag("count"));
    const auto tree = seven->inspect();
    const auto frame = byTag(tree, "count")->frame;
    EXPECT_GE(frame.width, 20);
    EXPECT_GE(frame.height, 20);
    const auto* digit = tree.findText("7");
    EXPECT_NEAR(digit->frame.midX(), frame.midX(), 0.5);
    EXPECT_NEAR(digit->frame.midY(), frame.midY(), 0.5);
}

TEST(FilterChipTest, OnWinsOverHoverAndOffHoverWashes) {
    const auto& p = Palette::light();
    struct Case {
        bool on;
        bool hovered;
        TokenColor ink;
        TokenColor fill;
        TokenColor border;
    };
    const Case cases[] = {{true, false, p.accent, p.accentSoft, p.accentLine},
                          {true, true, p.accent, p.accentSoft, p.accentLine},
                          {false, true, p.ink, p.surfaceHover, p.line},
                          {false, false, p.inkSecondary, TokenColor::clear(), p.line}};
    for (const auto& c : cases) {
        auto host = Testing::host(FilterChip(DisplayText::verbatim("Unread"), c.on), {200, 100});
        if (c.hovered) {
            host->pointerMoved({100, 50});
        }
        const auto tree = host->inspect();
        EXPECT_EQ(byTag(tree, "chipLabel")->foreground, Testing::color(c.ink));
        EXPECT_EQ(byTag(tree, "chipFill")->fill, Testing::color(c.fill));
        EXPECT_EQ(byTag(tree, "chipBorder")->stroke, Testing::color(c.border));
        EXPECT_EQ(byTag(tree, "chipLabel")->font->size, 12);
        EXPECT_GE(byTag(tree, "chipFill")->frame.height, 24);
    }
}

TEST(CardTest, VariantsLiftAndFullWidth) {
    const struct {
        Card::Variant variant;
        double inset;
        double radius;
    } cases[] = {{Card::Variant::base, 20, 12},
                 {Card::Variant::padLg, 24, 12},
                 {Card::Variant::flush, 0, 12},
                 {Card::Variant::hero, 32, 16}};
    for (const auto& c : cases) {
        auto host = Testing::host(Card(c.variant, true, UI::Fill({}).frame(50, 30).tag("content")),
                                  {400, 300});
        auto tree = host->inspect();
        const auto* card = tree.find([](const LaidOutNode& n) { return n.kind == "Card"; });
        const auto content = byTag(tree, "content")->frame;
        EXPECT_EQ(card->frame.width, 400);
        EXPECT_EQ(content.x - card->frame.x, c.inset);
        EXPECT_EQ(byTag(tree, "cardBorder")->cornerRadius, c.radius);
        EXPECT_EQ(byTag(tree, "cardBorder")->stroke, Testing::color(Palette::light().line));
        EXPECT_EQ(tree.find([](const LaidOutNode& n) { return n.shadow.has_value(); }), nullptr);
        host->pointerMoved({200, card->frame.midY()});
        tree = Testing::settled(*host);
        EXPECT_EQ(byTag(tree, "cardBorder")->stroke, Testing::color(Palette::light().lineStrong));
        EXPECT_EQ(tree.findAll([](const LaidOutNode& n) { return n.shadow.has_value(); }).size(),
                  2u);
    }
    auto still =
        Testing::host(Card(Card::Variant::base, false, UI::Fill({}).frame(50, 30)), {400, 300});
    still->pointerMoved({200, 150});
    EXPECT_EQ(byTag(still->inspect(), "cardBorder")->stroke, Testing::color(Palette::light().line));
}

TEST(CardTest, HeadSpacerAndEyebrowUpperCase) {
    auto host = Testing::host(
        UI::VStack(UI::HorizontalAlignment::leading, 0,
                   {UI::View(CardHead(LocalizedKey{"settings.section.appearance", {}}, 12,
                                      UI::Fill({}).frame(20, 20).tag("accessory"))),
                    Eyebrow(DisplayText::verbatim("chip.remove"))})
            .frame(300, std::nullopt),
        {300, 200});
    const auto tree = host->inspect();
    EXPECT_NE(tree.findText("Appearance"), nullptr);
    EXPECT_EQ(tree.findText("Appearance")->font->size, 15);
    EXPECT_EQ(tree.findText("Appearance")->font->weight, 600);
    EXPECT_EQ(byTag(tree, "accessory")->frame.maxX(), 300);
    EXPECT_NE(tree.findText("CHIP.REMOVE"), nullptr);
    EXPECT_EQ(tree.findText("CHIP.REMOVE")->foreground,
              Testing::color(Palette::light().inkTertiary));
}

TEST(LinkButtonTest, ColoursByHoverAndAccent) {
    const auto& p = Palette::light();
    for (bool accented : {false, true}) {
        auto host =
            Testing::host(LinkButton(DisplayText::verbatim("search.clear"), IconName::meetings,
                                     LinkButton::IconPlacement::trailing, accented, 12, [] {}),
                          {200, 100});
        auto tree = host->inspect();
        EXPECT_EQ(byTag(tree, "linkTitle")->text, "search.clear");
        EXPECT_EQ(byTag(tree, "linkTitle")->foreground,
                  Testing::color(accented ? p.accent : p.inkSecondary));
        EXPECT_EQ(Testing::washFill(tree), Testing::color(TokenColor::clear()));
        EXPECT_GT(byTag(tree, "linkIcon")->frame.x, byTag(tree, "linkTitle")->frame.x);
        host->pointerMoved({100, 50});
        tree = Testing::settled(*host);
        EXPECT_EQ(byTag(tree, "linkTitle")->foreground,
                  Testing::color(accented ? p.accent : p.ink));
        EXPECT_EQ(byTag(tree, "linkIcon")->foreground,
                  Testing::color(accented ? p.accent : p.inkTertiary));
    }
}

TEST(LinkButtonTest, WashReachesBeyondTheLayoutSize) {
    int taps = 0;
    auto host = Testing::host(
        UI::HStack(
            UI::VerticalAlignment::center, 0,
            {UI::View(LinkButton(DisplayText::verbatim("Open"), std::nullopt,
                                 LinkButton::IconPlacement::leading, false, 12, [&] { ++taps; }))
                 .tag("link")}),
        {200, 100});
    auto tree = host->inspect();
    const auto layout = byTag(tree, "link")->frame;
    const auto wash = byTag(tree, "linkWash")->frame;
    EXPECT_NEAR(wash.width, layout.width + 16, 1e-9);
    EXPECT_NEAR(wash.height, layout.height + 8, 1e-9);
    EXPECT_NEAR(wash.midX(), layout.midX(), 1e-9);
    EXPECT_NEAR(byTag(tree, "linkTitle")->frame.width, layout.width, 1e-9);
    host->click({layout.minX() - 6, layout.midY()});
    EXPECT_EQ(taps, 1);
}

}  // namespace
