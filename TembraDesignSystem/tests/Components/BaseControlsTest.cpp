#include <gtest/gtest.h>

#include <chrono>

#include "TembraDesignSystem/Components/HoverWash.h"
#include "TembraDesignSystem/Controls/Controls.h"
#include "TembraDesignSystem/Controls/RecordButton.h"
#include "TembraDesignSystem/Controls/TembraIconButton.h"
#include "TembraDesignSystem/Controls/TembraRadio.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace base_controls_test {

using namespace TembraDesignSystem;
using UI::LaidOutNode;
using Size = TembraButton::Size;

// The node assistive technologies see as the button.
const LaidOutNode& buttonElement(const LaidOutNode& tree) {
    const auto* node = tree.find([](const LaidOutNode& n) { return n.isButton; });
    EXPECT_NE(node, nullptr);
    static const LaidOutNode none;
    return node != nullptr ? *node : none;
}

const LaidOutNode& tagged(const LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    EXPECT_NE(node, nullptr) << tag;
    static const LaidOutNode none;
    return node != nullptr ? *node : none;
}

UI::View iconButton(Size size, bool isOn = false) {
    return UI::View(TembraIconButton(IconName::bell, LocalizedKey{"search.clear", {}}, size, isOn,
                                     [] {}))
        .tag("button");
}

TEST(TembraIconButtonTest, TileGlyphAndRadiusBySize) {
    const struct {
        Size size;
        double tile, glyph, radius;
    } cases[] = {{Size::sm, 26, 14, 6}, {Size::md, 32, 18, 8}, {Size::lg, 38, 18, 8}};
    for (const auto& c : cases) {
        auto host = Testing::host(iconButton(c.size));
        const auto tree = host->inspect();
        EXPECT_EQ(tagged(tree, "button").frame.size(), (UI::Size{c.tile, c.tile}));
        EXPECT_EQ(tagged(tree, "iconGlyph").frame.size(), (UI::Size{c.glyph, c.glyph}));
        const auto* clip = tree.find([](const LaidOutNode& n) { return n.kind == "Clip"; });
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->cornerRadius, c.radius);
    }
}

TEST(TembraIconButtonTest, ColoursFollowHoverOnAndDisabled) {
    const auto& p = Palette::light();
    auto host = Testing::host(iconButton(Size::md));
    auto tree = host->inspect();
    const auto centre = tagged(tree, "button").frame;
    EXPECT_EQ(tagged(tree, "iconGlyph").foreground, Testing::color(p.inkSecondary));
    EXPECT_EQ(tagged(tree, "iconTile").fill, Testing::color(TokenColor::clear()));
    host->pointerMoved({centre.midX(), centre.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(tagged(tree, "iconGlyph").foreground, Testing::color(p.ink));
    EXPECT_EQ(tagged(tree, "iconTile").fill, Testing::color(p.surfaceHover));
    host->pointerExited();
    EXPECT_EQ(tagged(Testing::settled(*host), "iconTile").fill,
              Testing::color(TokenColor::clear()));

    // The whole state table, disabled rows ignoring hover.
    const struct {
        bool enabled, isOn, hovering;
        TembraIconButtonColors expected;
    } cases[] = {
        {true, true, false, {p.accent, p.surfaceSelected}},
        {true, true, true, {p.accent, p.surfaceSelected}},
        {false, true, true, {p.inkTertiary, p.surfaceSelected}},
        {false, false, true, {p.inkTertiary, TokenColor::clear()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tembraIconButtonColors(p, c.enabled, c.isOn, c.hovering), c.expected);
    }
    auto on = Testing::host(iconButton(Size::md, true));
    EXPECT_TRUE(buttonElement(on->inspect()).isSelected);
    // A preview shows the hover look without a pointer.
    auto preview = Testing::host(iconButton(Size::md).environment<PreviewHoverKey>(true));
    EXPECT_EQ(tagged(preview->inspect(), "iconTile").fill, Testing::color(p.surfaceHover));
    auto disabled = Testing::host(iconButton(Size::md).disabled(true));
    disabled->pointerMoved({200, 150});
    tree = Testing::settled(*disabled);
    EXPECT_EQ(tagged(tree, "iconGlyph").foreground, Testing::color(p.inkTertiary));
    EXPECT_EQ(tagged(tree, "iconTile").fill, Testing::color(TokenColor::clear()));
}

TEST(TembraIconButtonTest, BadgeStraddlesTheCornerWithoutTakingSpace) {
    auto host = Testing::host(
        UI::HStack(UI::VerticalAlignment::center, 0,
                   {UI::View(TembraIconButton(
                                 IconName::calendar, LocalizedKey{"search.clear", {}}, Size::sm,
                                 false, [] {}, [] { return UI::View(CountBadge(7)); }))
                        .tag("button"),
                    UI::Fill({}).frame(10, 10).tag("next")}));
    const auto tree = host->inspect();
    const auto tile = tagged(tree, "button").frame;
    const auto plate = tagged(tree, "countPlate").frame;
    EXPECT_EQ(tile.size(), (UI::Size{26, 26}));
    EXPECT_EQ(tagged(tree, "next").frame.x, tile.maxX());
    EXPECT_NEAR(plate.maxX(), tile.maxX() + 5, 1e-9);
    EXPECT_NEAR(plate.minY(), tile.minY() - 5, 1e-9);
    EXPECT_EQ(buttonElement(tree).accessibilityLabel, "Clear search");
}

TEST(CountBadgeTest, OneDigitIsACircleAndLongCountsStretchOnOneLine) {
    auto one = Testing::host(CountBadge(7));
    auto tree = one->inspect();
    EXPECT_EQ(tagged(tree, "countPlate").frame.size(), (UI::Size{15, 15}));
    EXPECT_EQ(tagged(tree, "countText").foreground, Testing::color(Palette::light().primaryText));

    auto many = Testing::host(CountBadge(1234));
    tree = many->inspect();
    const auto text = tagged(tree, "countText");
    EXPECT_EQ(text.text, "1234");
    const double oneLine = UI::measureText("1234", *text.font, std::nullopt, std::nullopt).height;
    EXPECT_NEAR(text.frame.height, oneLine, 1e-9);
    EXPECT_NEAR(tagged(tree, "countPlate").frame.width, text.frame.width + 6, 1e-9);
    EXPECT_EQ(Testing::host(CountBadge(-3))->inspect().findTag("countText")->text, "-3");
}

TEST(CheckboxMarkTest, GlyphScalesWithTheSideAndTheRingStaysOnePointInside) {
    for (const double side : {18.0, 24.0}) {
        auto host = Testing::host(CheckboxMark(true, false, side));
        const auto tree = host->inspect();
        EXPECT_NEAR(tagged(tree, "checkGlyph").frame.width, side * 11 / 18, 1e-9);
        const auto ring = tagged(tree, "checkRing");
        EXPECT_EQ(ring.frame.size(), (UI::Size{side, side}));
        EXPECT_EQ(ring.strokeWidth, 1);
        EXPECT_EQ(ring.cornerRadius, 6);
    }
    auto off = Testing::host(CheckboxMark(false, false, 18));
    EXPECT_EQ(off->inspect().findTag("checkGlyph"), nullptr);
}

TEST(TembraCheckTest, HoverRingsAccentWhileTheFillStaysSurfaceAndAClickFlips) {
    const auto& p = Palette::light();
    bool done = false;
    auto host = Testing::host(
        TembraCheck(UI::Binding<bool>{[&] { return done; }, [&](bool v) { done = v; }},
                    std::optional<LocalizedKey>{}, 18));
    auto tree = host->inspect();
    EXPECT_EQ(buttonElement(tree).accessibilityLabel, "Done");
    const auto mark = tagged(tree, "checkRing").frame;
    EXPECT_EQ(tagged(tree, "checkRing").stroke, Testing::color(p.lineStrong));
    host->pointerMoved({mark.midX(), mark.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(tagged(tree, "checkRing").stroke, Testing::color(p.accent));
    EXPECT_EQ(tagged(tree, "checkFill").fill, Testing::color(p.surface));
    host->click({mark.midX(), mark.midY()});
    EXPECT_TRUE(done);

    auto verbatim = Testing::host(TembraCheck(UI::Binding<bool>::constant(false),
                                              DisplayText::verbatim("Send the notes"), 18));
    EXPECT_EQ(buttonElement(verbatim->inspect()).accessibilityLabel, "Send the notes");
}

TEST(TembraCheckLabelRowTest, AClickOnTheGapFlipsTheValue) {
    bool on = false;
    auto host = Testing::host(
        TembraCheckLabelRow(UI::Binding<bool>{[&] { return on; }, [&](bool v) { on = v; }},
                            LocalizedKey{"search.placeholder", {}}));
    const auto tree = host->inspect();
    const auto mark = tagged(tree, "checkRing").frame;
    const auto label = tagged(tree, "checkLabel").frame;
    EXPECT_NEAR(label.minX() - mark.maxX(), 8, 1e-9);
    host->click({mark.maxX() + 4, mark.midY()});
    EXPECT_TRUE(on);
    EXPECT_EQ(tagged(tree, "checkLabel").foreground, Testing::color(Palette::light().inkSecondary));
}

TEST(TembraToggleTest, KnobSitsAtTheEndOfTheValue) {
    for (const bool on : {false, true}) {
        auto host = Testing::host(TembraToggle(UI::Binding<bool>::constant(on), std::nullopt));
        const auto tree = host->inspect();
        const auto track = tagged(tree, "toggleTrack");
        const auto knob = tagged(tree, "toggleKnob").frame;
        EXPECT_EQ(track.frame.size(), (UI::Size{36, 22}));
        EXPECT_EQ(track.fill,
                  Testing::color(on ? Palette::light().accent : Palette::light().lineStrong));
        EXPECT_NEAR(on ? track.frame.maxX() - knob.maxX() : knob.minX() - track.frame.minX(), 2,
                    1e-9);
    }
}

TEST(TembraToggleTest, FlippingSlidesTheKnobOverTheSwitchMotion) {
    struct ToggleHarness final : UI::CompositeView {
        UI::View body(UI::Context& context) const override {
            return TembraToggle(context.state<bool>("on", false), std::nullopt);
        }
    };
    auto host = Testing::host(ToggleHarness{});
    Testing::settled(*host);
    host->click({200, 150});
    host->update();
    const auto slide = [&] {
        const auto tree = host->inspect();
        return *tree.find([](const LaidOutNode& n) { return n.kind == "EffectOffset"; })
                    ->effectValue;
    };
    EXPECT_EQ(slide(), 0);
    Testing::clock().advance(std::chrono::milliseconds(90));
    EXPECT_GT(slide(), 0);
    EXPECT_LT(slide(), 1);
    Testing::clock().advance(std::chrono::milliseconds(90));
    EXPECT_EQ(slide(), 1);
}

TEST(TembraRadioTest, RingInsideTheSquareAndDotOnlyWhenOn) {
    const auto& p = Palette::light();
    auto off = Testing::host(TembraRadioDot(false, 18, 9));
    auto tree = off->inspect();
    EXPECT_EQ(tagged(tree, "radioRing").frame.size(), (UI::Size{18, 18}));
    EXPECT_EQ(tagged(tree, "radioRing").strokeWidth, 1.5);
    EXPECT_EQ(tagged(tree, "radioRing").stroke, Testing::color(p.lineStrong));
    EXPECT_EQ(tree.findTag("radioDot"), nullptr);

    int clicks = 0;
    auto row = Testing::host(
        TembraRadioRow(true, LocalizedKey{"search.placeholder", {}}, [&] { ++clicks; }));
    tree = row->inspect();
    const auto ring = tagged(tree, "radioRing");
    const auto dot = tagged(tree, "radioDot").frame;
    EXPECT_EQ(ring.stroke, Testing::color(p.accent));
    EXPECT_EQ(dot.size(), (UI::Size{9, 9}));
    EXPECT_EQ(dot.midX(), ring.frame.midX());
    EXPECT_EQ(tagged(tree, "radioLabel").foreground, Testing::color(p.ink));
    EXPECT_TRUE(buttonElement(tree).isSelected);
    // An option already on still reports every click, the gap included.
    row->click({ring.frame.maxX() + 4, ring.frame.midY()});
    row->click({ring.frame.midX(), ring.frame.midY()});
    EXPECT_EQ(clicks, 2);
}

TEST(HoverWashTest, FadesInOverTheEaseOutCurveAndIgnoresTheCutOffCorners) {
    const auto& p = Palette::light();
    const auto washed = [](bool reduceMotion) {
        Theme theme = Theme::light();
        theme.reduceMotion = reduceMotion;
        return applyTheme(hoverWash(UI::Fill({}).frame(100, 40), 8, &Palette::surfaceHover), theme);
    };
    auto host = Testing::host(washed(false), {100, 40});
    host->pointerMoved({1, 1});
    EXPECT_EQ(Testing::washFill(Testing::settled(*host)), Testing::color(TokenColor::clear()));

    host->pointerMoved({50, 20});
    host->update();
    Testing::clock().advance(std::chrono::milliseconds(60));
    const double half = UI::TimingCurve{0.2, 0.6, 0.2, 1.0}.value(0.5);
    const auto midway = *Testing::washFill(host->inspect());
    const auto expected = UI::Color::interpolate(Testing::color(TokenColor::clear()),
                                                 Testing::color(p.surfaceHover), half);
    EXPECT_NEAR(midway.opacity, expected.opacity, 1e-6);
    Testing::clock().advance(std::chrono::milliseconds(60));
    EXPECT_EQ(Testing::washFill(host->inspect()), Testing::color(p.surfaceHover));

    auto reduced = Testing::host(washed(true), {100, 40});
    reduced->pointerMoved({50, 20});
    EXPECT_EQ(Testing::washFill(reduced->inspect()), Testing::color(p.surfaceHover));
}

TEST(HostedMountTest, TakesExactlyTheProposalWithTheContentCentred) {
    auto host = Testing::host(
        hostedMount(UI::Fill({}).frame(500, 300).tag("content")).frame(200, 100).tag("mount"),
        {400, 300});
    const auto tree = host->inspect();
    EXPECT_EQ(tagged(tree, "mount").frame, (UI::Rect{100, 100, 200, 100}));
    EXPECT_EQ(tagged(tree, "content").frame, (UI::Rect{-50, 0, 500, 300}));
}

TEST(RecordButtonTest, EverySizeIsThePrimaryMicrophoneButtonCallingItsAction) {
    for (const Size size : {Size::sm, Size::md, Size::lg}) {
        int presses = 0;
        auto host = Testing::host(RecordButton(size, [&] { ++presses; }));
        const auto tree = host->inspect();
        EXPECT_EQ(tagged(tree, "buttonTitle").text, "Record");
        EXPECT_NE(tree.findTag("buttonIcon"), nullptr);
        EXPECT_EQ(tagged(tree, "buttonFill").fill, Testing::color(Palette::light().primary));
        host->click({200, 150});
        EXPECT_EQ(presses, 1);
    }
}

}  // namespace base_controls_test
