#include <gtest/gtest.h>

#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;
using Role = TembraButton::Role;
using UI::LaidOutNode;

TEST(TembraButtonTest, ColoursByRoleAndState) {
    const auto& p = Palette::light();
    const struct {
        Role role;
        bool isOn, enabled, hovering, pressed;
        TembraButtonColors expected;
    } cases[] = {
        {Role::ghost, true, false, false, false, {p.inkGhost, TokenColor::clear(), p.line}},
        {Role::primary, false, false, true, true, {p.inkGhost, TokenColor::clear(), p.line}},
        {Role::dangerSolid, false, false, false, false, {p.inkGhost, TokenColor::clear(), p.line}},
        {Role::primary, false, true, true, true, {p.primaryText, p.accentActive, std::nullopt}},
        {Role::primary, false, true, true, false, {p.primaryText, p.primaryHover, std::nullopt}},
        {Role::secondary, false, true, false, true, {p.ink, p.surfaceActive, p.lineStrong}},
        {Role::danger, false, true, false, true, {p.critical, p.surface, p.criticalLine}},
        {Role::ghost,
         false,
         true,
         false,
         true,
         {p.inkSecondary, TokenColor::clear(), std::nullopt}},
        {Role::ghost, false, true, true, false, {p.ink, p.surfaceHover, std::nullopt}},
        {Role::ghost, true, true, true, true, {p.accent, p.surfaceSelected, std::nullopt}},
        {Role::dangerSolid,
         false,
         true,
         false,
         true,
         {p.inkInverse, p.criticalHover, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tembraButtonColors(p, c.role, c.isOn, c.enabled, c.hovering, c.pressed),
                  c.expected)
            << static_cast<int>(c.role);
    }
}

TEST(TembraButtonTest, MetricsByCaseAndPressedFillThroughTheView) {
    auto host = Testing::host(
        UI::View(TembraButton(DisplayText::verbatim("Save"), Role::primary, TembraButton::Size::md,
                              std::nullopt, false, false, [] {}))
            .tag("button"),
        {300, 100});
    auto tree = host->inspect();
    const auto frame = tree.findTag("button")->frame;
    const auto title = tree.findTag("buttonTitle")->frame;
    EXPECT_EQ(frame.height, 32);
    EXPECT_NEAR(title.x - frame.x, 16, 1e-9);
    EXPECT_NEAR(title.midX(), frame.midX(), 1e-9);
    EXPECT_EQ(tree.findTag("buttonTitle")->font->size, 13);
    host->pointerMoved({frame.midX(), frame.midY()});
    host->pointerPressed({frame.midX(), frame.midY()});
    EXPECT_EQ(Testing::settled(*host).findTag("buttonFill")->fill,
              Testing::color(Palette::light().accentActive));
    host->pointerReleased({frame.midX(), frame.midY()});
    EXPECT_EQ(Testing::settled(*host).findTag("buttonFill")->fill,
              Testing::color(Palette::light().primaryHover));
}

TEST(TembraButtonTest, DisabledButtonsDoNotActAndLongTitlesGrowOrWrap) {
    int taps = 0;
    auto disabled = Testing::host(
        UI::View(TembraButton(DisplayText::verbatim("Go"), Role::primary, TembraButton::Size::sm,
                              std::nullopt, false, false, [&] { ++taps; }))
            .disabled(true),
        {200, 100});
    disabled->click({100, 50});
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(disabled->inspect().findTag("buttonFill")->fill, Testing::color(TokenColor::clear()));

    const std::string longTitle = "A rather long button title that does not fit the offered width";
    auto fixed = Testing::host(
        UI::View(TembraButton(DisplayText::verbatim(longTitle), Role::secondary,
                              TembraButton::Size::md, std::nullopt, false, false, [] {}))
            .tag("button"),
        {200, 100});
    const auto fixedTree = fixed->inspect();
    EXPECT_GT(fixedTree.findTag("buttonTitle")->frame.width, 200);
    auto block = Testing::host(
        UI::View(TembraButton(DisplayText::verbatim(longTitle), Role::secondary,
                              TembraButton::Size::md, std::nullopt, true, false, [] {}))
            .tag("button"),
        {200, 200});
    const auto blockTree = block->inspect();
    EXPECT_EQ(blockTree.findTag("button")->frame.width, 200);
    EXPECT_GT(blockTree.findTag("buttonTitle")->frame.height, 20);
}

TEST(InputChromeTest, BorderRingAndHeights) {
    const auto& p = Palette::light();
    const struct {
        bool focused, error, hovered;
        TokenColor border;
        std::optional<TokenColor> ring;
    } cases[] = {{false, false, false, p.lineStrong, std::nullopt},
                 {false, false, true, p.inkTertiary, std::nullopt},
                 {true, false, true, p.accent, p.accentSoft},
                 {true, true, false, p.critical, p.criticalSoft},
                 {false, true, true, p.critical, std::nullopt}};
    for (const auto& c : cases) {
        auto host = Testing::host(
            InputChrome(UI::Fill({}).frame(100, 10), c.focused, true, c.error), {200, 100});
        if (c.hovered) {
            host->pointerMoved({100, 50});
        }
        const auto tree = host->inspect();
        EXPECT_EQ(tree.findTag("inputBorder")->stroke, Testing::color(c.border));
        EXPECT_EQ(tree.findTag("inputBorder")->frame.height, 32);
        const auto* ring = tree.findTag("inputRing");
        ASSERT_EQ(ring != nullptr, c.ring.has_value());
        if (ring != nullptr) {
            EXPECT_EQ(ring->stroke, Testing::color(*c.ring));
            EXPECT_EQ(ring->frame.height, 35);
        }
    }
    auto large =
        Testing::host(InputChrome(UI::Fill({}).frame(100, 10), false, true, false, InputSize::lg));
    EXPECT_EQ(large->inspect().findTag("inputBorder")->frame.height, 38);
    auto multi =
        Testing::host(InputChrome(UI::Fill({}).frame(100, 10).tag("content"), false, false));
    const auto tree = multi->inspect();
    EXPECT_EQ(tree.findTag("inputBorder")->frame.height, 34);
    EXPECT_EQ(tree.findTag("content")->frame.y - tree.findTag("inputBorder")->frame.y, 12);
}

TEST(TextFieldTest, ClearButtonOnlyForSearchWithText) {
    std::string text;
    bool focus = false;
    UI::Binding<std::string> binding{[&] { return text; },
                                     [&](std::string v) { text = std::move(v); }};
    UI::Binding<bool> focusBinding{[&] { return focus; }, [&](bool v) { focus = v; }};
    auto host = Testing::host(TembraTextField(LocalizedKey{"search.placeholder", {}}, binding,
                                              IconName::search, focusBinding),
                              {300, 100});
    EXPECT_EQ(host->inspect().findTag("clearButton"), nullptr);
    text = "a";
    host->invalidate();
    const auto tree = host->inspect();
    const auto* clear = tree.findTag("clearButton");
    ASSERT_NE(clear, nullptr);
    host->click({clear->frame.midX(), clear->frame.midY()});
    host->invalidate();
    EXPECT_EQ(text, "");
    EXPECT_TRUE(focus);
    EXPECT_EQ(host->inspect().findTag("clearButton"), nullptr);
    EXPECT_EQ(Testing::settled(*host).findTag("inputBorder")->stroke,
              Testing::color(Palette::light().accent));

    text = "mail";
    auto mail = Testing::host(
        TembraTextField(LocalizedKey{"search.placeholder", {}}, binding, IconName::mail),
        {300, 100});
    EXPECT_EQ(mail->inspect().findTag("clearButton"), nullptr);
}

TEST(TextFieldTest, LargeFieldStartsTextFortyPointsIn) {
    std::string text;
    UI::Binding<std::string> binding{[&] { return text; },
                                     [&](std::string v) { text = std::move(v); }};
    auto host = Testing::host(
        TembraTextField(LocalizedKey{"search.placeholder", {}}, binding, std::nullopt, std::nullopt,
                        false, TembraTextCapitalization::never, InputSize::lg),
        {300, 100});
    const auto tree = host->inspect();
    EXPECT_EQ(tree.findTag("textInput")->frame.x - tree.findTag("inputBorder")->frame.x, 40);
}

}  // namespace
