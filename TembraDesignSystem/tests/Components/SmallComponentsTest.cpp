#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>

#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/ScrollKnob.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/Badge.h"
#include "TembraDesignSystem/Components/DisclosureChevron.h"
#include "TembraDesignSystem/Components/FieldText.h"
#include "TembraDesignSystem/Components/InlineLink.h"
#include "TembraDesignSystem/Components/Kbd.h"
#include "TembraDesignSystem/Components/PageTitle.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

using namespace TembraDesignSystem;

namespace small_components_test {

const UI::LaidOutNode& taggedNode(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    EXPECT_NE(node, nullptr) << tag;
    static const UI::LaidOutNode none;
    return node != nullptr ? *node : none;
}

Theme themed(const Theme& base, FontScale scale) {
    Theme theme = base;
    theme.fontScale = scale;
    return theme;
}

const UI::LaidOutNode* firstOfKind(const UI::LaidOutNode& tree, const std::string& kind) {
    return tree.find([&](const UI::LaidOutNode& n) { return n.kind == kind; });
}

}  // namespace small_components_test

using namespace small_components_test;

TEST(AvatarTest, PlateOrSunkenSurfaceAndAFixedDiameterAtEveryFontScale) {
    for (const Theme* base : {&Theme::light(), &Theme::dark()}) {
        const auto& p = base->palette;
        auto plain = Testing::host(
            applyTheme(UI::View(Avatar("ab", Avatar::Size::md, std::nullopt)), *base));
        auto tree = plain->inspect();
        EXPECT_EQ(taggedNode(tree, "avatarCircle").fill, Testing::color(p.surfaceSunken));
        EXPECT_EQ(taggedNode(tree, "avatarInitials").foreground, Testing::color(p.inkSecondary));
        // Drawn exactly as passed: lower case and a third letter stay.
        auto three = Testing::host(
            applyTheme(UI::View(Avatar("abc", Avatar::Size::md, std::nullopt)), *base));
        EXPECT_EQ(taggedNode(three->inspect(), "avatarInitials").text, "abc");

        const auto plate = p.eventColors(std::int64_t{4});
        auto tinted =
            Testing::host(applyTheme(UI::View(Avatar("AL", Avatar::Size::lg, plate)), *base));
        tree = tinted->inspect();
        EXPECT_EQ(taggedNode(tree, "avatarCircle").fill, Testing::color(plate.fill));
        EXPECT_EQ(taggedNode(tree, "avatarInitials").foreground, Testing::color(plate.ink));
    }
    for (const auto size :
         {Avatar::Size::sm, Avatar::Size::md, Avatar::Size::lg, Avatar::Size::xl}) {
        double smallText = 0;
        for (const auto scale : {DynamicTypeSize::xSmall, DynamicTypeSize::accessibility1}) {
            auto host = Testing::host(applyTheme(UI::View(Avatar("AL", size, std::nullopt)),
                                                 themed(Theme::light(), FontScale::pinned(scale))));
            const auto tree = host->inspect();
            const double d = Avatar::diameter(size);
            EXPECT_EQ(taggedNode(tree, "avatarCircle").frame.size(), (UI::Size{d, d}));
            const double textSize = taggedNode(tree, "avatarInitials").font->size;
            EXPECT_GT(textSize, smallText);
            smallText = textSize;
        }
    }
    auto empty = Testing::host(UI::View(Avatar("", Avatar::Size::sm, std::nullopt)));
    const auto* labelled = empty->inspect().find(
        [](const UI::LaidOutNode& n) { return n.accessibilityLabel.has_value(); });
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(*labelled->accessibilityLabel, "Avatar ");
}

TEST(AvatarStackTest, OverlapsBySevenPointsWithTheFirstOnTopAndRingsInOneColour) {
    const auto& p = Palette::light();
    const std::vector<AvatarStack::Entry> three = {{"AL", 0}, {"BO", 2}, {"CY", 4}};
    auto host = Testing::host(
        UI::View(AvatarStack(three, Avatar::Size::md, std::nullopt)).tag("stack"), {200, 60});
    auto tree = host->inspect();
    EXPECT_DOUBLE_EQ(taggedNode(tree, "stack").frame.width, 70);
    const auto rings = tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "avatarRing"; });
    ASSERT_EQ(rings.size(), 3u);
    for (const auto* ring : rings) {
        EXPECT_EQ(ring->stroke, Testing::color(p.surface));
        EXPECT_DOUBLE_EQ(ring->strokeWidth, 2);
    }
    const auto circles =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "avatarCircle"; });
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(circles[0]->fill, Testing::color(p.eventColors(std::int64_t{0}).fill));
    EXPECT_EQ(circles[1]->frame.x - circles[0]->frame.x, 21);

    // Drawn: where the first two overlap, the first one's plate shows; where the second and the
    // third overlap, the second's does (z-order 3, 2, 1).
    UI::Testing::ensureOffscreenApplication();
    UI::HostingWidget widget(UI::View(AvatarStack(three, Avatar::Size::md, std::nullopt)), nullptr,
                             &Testing::clock());
    widget.resize(70, 28);
    const QImage image = widget.render(1);
    const auto pixel = [&](double x) {
        const QColor c = image.pixelColor(static_cast<int>(x), 14);
        return UI::Color{c.redF(), c.greenF(), c.blueF(), 1};
    };
    const auto near = [](const UI::Color& a, const TokenColor& b) {
        return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 &&
               std::abs(a.blue - b.blue) < 0.02;
    };
    // The overlap of the first two spans x 21 to 28; 24 is inside the first avatar's ring.
    EXPECT_TRUE(near(pixel(24), p.eventColors(std::int64_t{0}).fill) || near(pixel(24), p.surface));
    EXPECT_FALSE(near(pixel(24.5), p.eventColors(std::int64_t{2}).fill));
    EXPECT_TRUE(near(pixel(23), p.eventColors(std::int64_t{0}).fill));
    EXPECT_TRUE(near(pixel(44), p.eventColors(std::int64_t{2}).fill));

    const TokenColor ring = p.accent;
    auto ringed =
        Testing::host(UI::View(AvatarStack({{"AL", 0}, {"AL", 0}}, Avatar::Size::sm, ring)));
    tree = ringed->inspect();
    const auto custom =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "avatarRing"; });
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[1]->stroke, Testing::color(ring));

    auto none = Testing::host(UI::View(AvatarStack({}, Avatar::Size::md, std::nullopt)));
    const auto* label = none->inspect().find(
        [](const UI::LaidOutNode& n) { return n.accessibilityLabel.has_value(); });
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(*label->accessibilityLabel, "0 people");
}

TEST(BadgeTest, EachToneHasItsPairAndThePlateHugsTheText) {
    struct Case {
        Badge::Tone tone;
        TokenColor Palette::*foreground;
        TokenColor Palette::*plate;
    };
    const Case cases[] = {
        {Badge::Tone::neutral, &Palette::inkSecondary, &Palette::surfaceSunken},
        {Badge::Tone::ok, &Palette::positive, &Palette::positiveSoft},
        {Badge::Tone::warn, &Palette::caution, &Palette::cautionSoft},
        {Badge::Tone::danger, &Palette::critical, &Palette::criticalSoft},
        {Badge::Tone::info, &Palette::info, &Palette::infoSoft},
    };
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        for (const auto& c : cases) {
            auto host = Testing::host(applyTheme(
                UI::View(Badge(DisplayText::verbatim("Default"), IconName::check, c.tone)),
                *theme));
            const auto tree = host->inspect();
            const auto& text = taggedNode(tree, "badgeText");
            const auto& icon = taggedNode(tree, "badgeIcon");
            const auto& plate = taggedNode(tree, "badgePlate");
            EXPECT_EQ(text.foreground, Testing::color(theme->palette.*c.foreground));
            EXPECT_EQ(icon.foreground, Testing::color(theme->palette.*c.foreground));
            EXPECT_EQ(plate.fill, Testing::color(theme->palette.*c.plate));
            EXPECT_DOUBLE_EQ(plate.cornerRadius, 6);
            EXPECT_DOUBLE_EQ(text.frame.x - icon.frame.maxX(), 5);
            EXPECT_DOUBLE_EQ(icon.frame.x - plate.frame.x, 8);
            EXPECT_DOUBLE_EQ(plate.frame.maxX() - text.frame.maxX(), 8);
            EXPECT_GE(plate.frame.height, 20);
        }
    }
    // No icon: the text starts at the inset. A narrow container does not shrink the badge.
    auto narrow = Testing::host(UI::View(Badge(DisplayText::verbatim("A rather long status"),
                                               std::nullopt, Badge::Tone::neutral))
                                    .frame(40, 30));
    const auto tree = narrow->inspect();
    const auto& text = taggedNode(tree, "badgeText");
    const auto& plate = taggedNode(tree, "badgePlate");
    EXPECT_EQ(tree.findTag("badgeIcon"), nullptr);
    EXPECT_DOUBLE_EQ(text.frame.x - plate.frame.x, 8);
    EXPECT_GT(plate.frame.width, 40);
    EXPECT_DOUBLE_EQ(plate.frame.height, 20);
    EXPECT_NEAR(text.frame.width,
                UI::measureText("A rather long status", *text.font, std::nullopt, 1).width, 0.01);
}

TEST(KbdTest, SquareCapForShortTextWideningPastEightPoints) {
    const auto& p = Palette::light();
    auto single = Testing::host(UI::View(Kbd("K")));
    auto tree = single->inspect();
    const auto& cap = taggedNode(tree, "kbdFill");
    EXPECT_EQ(cap.frame.size(), (UI::Size{18, 18}));
    EXPECT_EQ(cap.fill, Testing::color(p.surfaceRaised));
    const auto& border = taggedNode(tree, "kbdBorder");
    EXPECT_EQ(border.frame, cap.frame);
    EXPECT_EQ(border.stroke, Testing::color(p.line));
    EXPECT_EQ(taggedNode(tree, "kbdLabel").foreground, Testing::color(p.inkTertiary));
    EXPECT_EQ(taggedNode(tree, "kbdLabel").text, "K");
    EXPECT_EQ(taggedNode(tree, "kbd").accessibilityLabel, "Shortcut K");

    auto wide = Testing::host(UI::View(Kbd("Ctrl K")));
    tree = wide->inspect();
    const auto& label = taggedNode(tree, "kbdLabel");
    EXPECT_GT(label.frame.width, 8);
    EXPECT_NEAR(taggedNode(tree, "kbdFill").frame.width, label.frame.width + 10, 1e-9);
    EXPECT_DOUBLE_EQ(taggedNode(tree, "kbdFill").frame.height, 18);

    auto large = Testing::host(
        applyTheme(UI::View(Kbd("K")),
                   themed(Theme::light(), FontScale::pinned(DynamicTypeSize::accessibility3))));
    EXPECT_GT(taggedNode(large->inspect(), "kbdFill").frame.height, 18);
}

TEST(PageTitleTest, WrapsWithFixedLineSpacingAndTracking) {
    const std::string words = "A title long enough to need a second line here";
    for (const auto scale : {DynamicTypeSize::large, DynamicTypeSize::xxxLarge}) {
        const Theme theme = themed(Theme::light(), FontScale::pinned(scale));
        auto one = Testing::host(
            applyTheme(UI::View(PageTitle(DisplayText::verbatim("Title"))), theme), {2000, 400});
        auto two = Testing::host(
            applyTheme(UI::View(PageTitle(DisplayText::verbatim(words))), theme), {300, 400});
        const auto oneTree = one->inspect();
        const auto twoTree = two->inspect();
        const auto& single = taggedNode(oneTree, "pageTitle");
        const auto& wrapped = taggedNode(twoTree, "pageTitle");
        ASSERT_TRUE(wrapped.font.has_value());
        EXPECT_DOUBLE_EQ(wrapped.font->tracking, -0.56);
        EXPECT_EQ(wrapped.font->weight, 700);
        EXPECT_EQ(wrapped.foreground, Testing::color(Palette::light().ink));
        // Whole lines only: n lines and n - 1 gaps of 5.6.
        const double lineHeight = single.frame.height;
        const double lines = std::round((wrapped.frame.height + 5.6) / (lineHeight + 5.6));
        EXPECT_GE(lines, 2);
        EXPECT_NEAR(wrapped.frame.height, lines * lineHeight + (lines - 1) * 5.6, 0.01);
    }
    // A verbatim title that equals a key is not looked up.
    auto verbatim = Testing::host(UI::View(PageTitle(DisplayText::verbatim("date.word.today"))));
    EXPECT_EQ(taggedNode(verbatim->inspect(), "pageTitle").text, "date.word.today");
    auto keyed = Testing::host(UI::View(PageTitle(LocalizedKey{"date.word.today", {}})));
    EXPECT_EQ(taggedNode(keyed->inspect(), "pageTitle").text, "Today");
}

TEST(FieldTextTest, OptionalSuffixIsLighterAndErrorsAreCritical) {
    const auto& p = Palette::light();
    auto optional = Testing::host(UI::View(FieldLabel({"date.word.today", {}}, true)));
    auto tree = optional->inspect();
    const auto& label = taggedNode(tree, "fieldLabel");
    const auto& suffix = taggedNode(tree, "fieldOptionalSuffix");
    EXPECT_EQ(label.text, "Today ");
    EXPECT_EQ(suffix.text, "(optional)");
    EXPECT_EQ(label.font->weight, 500);
    EXPECT_EQ(suffix.font->weight, 400);
    EXPECT_EQ(label.foreground, Testing::color(p.inkSecondary));
    EXPECT_EQ(suffix.foreground, Testing::color(p.inkTertiary));
    EXPECT_DOUBLE_EQ(label.font->size, suffix.font->size);
    EXPECT_DOUBLE_EQ(suffix.frame.x, label.frame.maxX());

    auto required = Testing::host(UI::View(FieldLabel({"date.word.today", {}}, false)));
    // `label` and `suffix` refer into `tree`, which stays as it is until the end.
    const auto requiredTree = required->inspect();
    EXPECT_EQ(taggedNode(requiredTree, "fieldLabel").text, "Today");
    EXPECT_EQ(requiredTree.findTag("fieldOptionalSuffix"), nullptr);

    auto hint = Testing::host(UI::View(FieldHint({"date.word.tomorrow", {}})));
    EXPECT_EQ(taggedNode(hint->inspect(), "fieldHint").foreground, Testing::color(p.inkTertiary));

    auto error = Testing::host(UI::View(FieldError({"date.word.yesterday", {}})));
    const auto errorTree = error->inspect();
    EXPECT_EQ(taggedNode(errorTree, "fieldError").foreground, Testing::color(p.critical));
    EXPECT_EQ(taggedNode(errorTree, "fieldErrorIcon").foreground, Testing::color(p.critical));
    EXPECT_DOUBLE_EQ(taggedNode(errorTree, "fieldError").frame.x -
                         taggedNode(errorTree, "fieldErrorIcon").frame.maxX(),
                     4);

    // A larger font scale grows all three together.
    const Theme large = themed(Theme::light(), FontScale::pinned(DynamicTypeSize::xxxLarge));
    auto grown =
        Testing::host(applyTheme(UI::View(FieldLabel({"date.word.today", {}}, true)), large));
    EXPECT_GT(taggedNode(grown->inspect(), "fieldOptionalSuffix").font->size, suffix.font->size);
}

TEST(InlineLinkTest, UnderlinedAccentTextThatWrapsAndCallsOncePerClick) {
    int clicks = 0;
    auto host = Testing::host(
        UI::View(TembraInlineLink({"date.word.today", {}}, [&] { ++clicks; })), {400, 300});
    auto tree = host->inspect();
    const auto& text = taggedNode(tree, "inlineLink");
    EXPECT_TRUE(text.font->underline);
    EXPECT_EQ(text.font->weight, 500);
    EXPECT_EQ(text.foreground, Testing::color(Palette::light().accent));
    host->pointerMoved({text.frame.midX(), text.frame.midY()});
    EXPECT_EQ(taggedNode(host->inspect(), "inlineLink").foreground, text.foreground);
    host->click({text.frame.midX(), text.frame.midY()});
    EXPECT_EQ(clicks, 1);

    auto narrow = Testing::host(
        UI::View(TembraInlineLink({"time.relative.future %@", {"a very long span of time indeed"}},
                                  [] {}))
            .frame(60, std::nullopt),
        {400, 300});
    const auto narrowTree = narrow->inspect();
    const auto& wrapped = taggedNode(narrowTree, "inlineLink");
    EXPECT_GT(wrapped.frame.height, 2 * text.frame.height - 0.5);
}

TEST(DisclosureChevronTest, TurnsWhenExpandedAndReduceMotionSkipsTheTurnAndTheFade) {
    const auto& p = Palette::light();
    const auto chevron = [](bool expanded, bool reduceMotion) {
        Theme theme = Theme::light();
        theme.reduceMotion = reduceMotion;
        return applyTheme(UI::View(TembraDisclosureChevron(expanded)), theme);
    };
    const auto glyphOf = [](const UI::LaidOutNode& tree) {
        const auto* node =
            tree.find([](const UI::LaidOutNode& n) { return n.layerView != nullptr; });
        return node != nullptr ? static_cast<const ChevronGlyphView*>(node->layerView.get())
                               : nullptr;
    };

    bool expanded = false;
    bool reduce = false;
    auto host = Testing::host(
        UI::GeometryReader([&](UI::Size) { return chevron(expanded, reduce); }), {18, 18});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(taggedNode(tree, "disclosureChevron").frame.size(), (UI::Size{18, 18}));
    EXPECT_EQ(taggedNode(tree, "chevronFrame").stroke, Testing::color(p.lineStrong));
    ASSERT_NE(glyphOf(tree), nullptr);
    EXPECT_DOUBLE_EQ(glyphOf(tree)->rotation(), 0);

    // Expanding turns it over 0.18 s.
    expanded = true;
    host->invalidate();
    tree = host->inspect();
    Testing::clock().advance(std::chrono::milliseconds(90));
    const double midway = glyphOf(host->inspect())->rotation();
    EXPECT_GT(midway, 0.1);
    EXPECT_LT(midway, std::numbers::pi - 0.1);
    Testing::settle();
    EXPECT_DOUBLE_EQ(glyphOf(host->inspect())->rotation(), std::numbers::pi);

    // Under reduced motion it flips at once, and the hover wash shows without fading.
    reduce = true;
    expanded = false;
    host->invalidate();
    EXPECT_DOUBLE_EQ(glyphOf(host->inspect())->rotation(), 0);
    host->pointerMoved({9, 9});
    EXPECT_EQ(Testing::washFill(host->inspect()), Testing::color(p.surfaceHover));
    host->pointerExited();
    EXPECT_EQ(Testing::washFill(host->inspect()), Testing::color(TokenColor::clear()));
}

TEST(ScrollKnobTest, ThemedScrollViewsDrawAKnobOnlyWhenTheContentIsTaller) {
    const auto& p = Palette::light();
    const auto scroller = [](double contentHeight) {
        return applyTheme(UI::ScrollView(UI::Fill({}).frame(200, contentHeight),
                                         UI::Binding<double>::constant(0)),
                          Theme::light());
    };
    auto fits = Testing::host(scroller(100), {200, 300});
    EXPECT_EQ(firstOfKind(fits->inspect(), "ScrollKnob"), nullptr);

    auto tall = Testing::host(scroller(900), {200, 300});
    const auto* knob = firstOfKind(tall->inspect(), "ScrollKnob");
    ASSERT_NE(knob, nullptr);
    // 9-point strip at the trailing edge, 2.5 points of inset, a third of the height at the top.
    EXPECT_DOUBLE_EQ(knob->frame.x, 200 - 9 + 2.5);
    EXPECT_DOUBLE_EQ(knob->frame.width, 4);
    EXPECT_DOUBLE_EQ(knob->frame.y, 2.5);
    EXPECT_DOUBLE_EQ(knob->frame.height, 100 - 5);
    EXPECT_DOUBLE_EQ(knob->cornerRadius, 2);
    EXPECT_EQ(knob->fill, Testing::color(p.lineStrong));
    tall->pointerMoved({196, 150});
    EXPECT_EQ(firstOfKind(tall->inspect(), "ScrollKnob")->fill, Testing::color(p.inkGhost));

    // Without a theme there is no knob colour and nothing is drawn.
    auto bare = Testing::host(
        UI::ScrollView(UI::Fill({}).frame(200, 900), UI::Binding<double>::constant(0)), {200, 300});
    EXPECT_EQ(firstOfKind(bare->inspect(), "ScrollKnob"), nullptr);

    // Scrolled to the end the knob sits at the bottom; a part under 5 points draws nothing.
    const UI::Rect frame{0, 0, 200, 300};
    EXPECT_DOUBLE_EQ(UI::ScrollKnob::capsule(frame, 900, 600)->maxY(), 300 - 2.5);
    EXPECT_FALSE(UI::ScrollKnob::capsule({0, 0, 200, 4}, 900, 0).has_value());
}
