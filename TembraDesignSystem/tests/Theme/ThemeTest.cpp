#include <gtest/gtest.h>

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/SystemFont.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;

struct ThemeProbe final : UI::CompositeView {
    explicit ThemeProbe(Theme* seen) : seen(seen) {}
    Theme* seen;
    UI::View body(UI::Context& context) const override {
        *seen = context.environment<TembraThemeKey>();
        return UI::EmptyView();
    }
};

TEST(ThemeTest, RootModifierFollowsTheSchemeAndReduceMotion) {
    Theme seen = Theme::dark();
    auto host = Testing::host(tembraDesignSystem(ThemeProbe(&seen)));
    host->setRootEnvironment(
        [](UI::EnvironmentValues& env) { env.set<UI::ColorSchemeKey>(UI::ColorScheme::dark); });
    host->update();
    EXPECT_EQ(seen.palette, Palette::dark());
    host->setRootEnvironment([](UI::EnvironmentValues& env) {
        env.set<UI::ColorSchemeKey>(UI::ColorScheme::light);
        env.set<UI::ReduceMotionKey>(true);
    });
    host->update();
    EXPECT_EQ(seen.palette, Palette::light());
    EXPECT_TRUE(seen.reduceMotion);
    EXPECT_EQ(seen.fontScale, FontScale::system());
}

TEST(ThemeTest, WithoutARootViewsSeeTheLightTheme) {
    Theme seen = Theme::dark();
    auto host = Testing::host(ThemeProbe(&seen));
    host->setRootEnvironment(
        [](UI::EnvironmentValues& env) { env.set<UI::ColorSchemeKey>(UI::ColorScheme::dark); });
    host->update();
    EXPECT_EQ(seen, Theme::light());
}

TEST(ThemeTest, PreferenceResolvesAgainstTheSystem) {
    EXPECT_EQ(resolved(themePreferenceFromStored("dark"), UI::ColorScheme::light),
              UI::ColorScheme::dark);
    EXPECT_EQ(resolved(themePreferenceFromStored("light"), UI::ColorScheme::dark),
              UI::ColorScheme::light);
    EXPECT_EQ(resolved(themePreferenceFromStored("Dark"), UI::ColorScheme::light),
              UI::ColorScheme::light);
    EXPECT_EQ(resolved(themePreferenceFromStored(std::nullopt), UI::ColorScheme::dark),
              UI::ColorScheme::dark);
    EXPECT_NE(Theme::light(), (Theme{Palette::light(), true, FontScale::system()}));
    EXPECT_EQ(FontScale::pinned(DynamicTypeSize::large), FontScale::pinned(DynamicTypeSize::large));
    EXPECT_NE(FontScale::pinned(DynamicTypeSize::large),
              FontScale::pinned(DynamicTypeSize::xLarge));
    EXPECT_NE(FontScale::pinned(DynamicTypeSize::large), FontScale::system());
}

TEST(TypeRampTest, DesignSizesMapToStylesAtStrictThresholds) {
    const struct {
        double size;
        TextStyle style;
    } cases[] = {{11.49, TextStyle::caption2}, {11.5, TextStyle::caption},
                 {14.5, TextStyle::body},      {16.99, TextStyle::body},
                 {17, TextStyle::headline},    {33.99, TextStyle::title},
                 {34, TextStyle::largeTitle}};
    for (const auto& c : cases) {
        EXPECT_EQ(TembraSystemFont::textStyle(c.size), c.style) << c.size;
    }
}

TEST(TypeRampTest, PinnedScalesFollowTheRampRows) {
    const struct {
        DynamicTypeSize pinned;
        double size;
        double expected;
    } cases[] = {{DynamicTypeSize::large, 13, 13},
                 {DynamicTypeSize::xSmall, 16, 16.0 * 44 / 51},
                 {DynamicTypeSize::accessibility4, 16, 16.0 * 130 / 51},
                 {DynamicTypeSize::accessibility4, 18, 18.0 * 118 / 51},
                 {DynamicTypeSize::medium, 10, 10},
                 {DynamicTypeSize::medium, 12, 12.0 * 29 / 36}};
    for (const auto& c : cases) {
        const FontScale scale = FontScale::pinned(c.pinned);
        EXPECT_DOUBLE_EQ(scale.scaledSize(c.size, TembraSystemFont::textStyle(c.size)), c.expected);
    }
    EXPECT_EQ(FontScale::system().scaledSize(15, TextStyle::body), 15);
    EXPECT_FALSE(TextDensity::fixesVerticalSize(1, DynamicTypeSize::large));
    EXPECT_TRUE(TextDensity::fixesVerticalSize(2, DynamicTypeSize::large));
    EXPECT_TRUE(TextDensity::fixesVerticalSize(1, DynamicTypeSize::xLarge));
    EXPECT_EQ(TextDensity::lineLimit(2, DynamicTypeSize::xLarge), std::nullopt);
}

TEST(TypeRampTest, XHeightAndLineSpacingFollowTheScaledFont) {
    Testing::host(UI::EmptyView());  // fonts need the application
    const Theme& theme = Theme::light();
    const double xHeight = theme.xHeight(13, TembraWeight::regular);
    EXPECT_GT(xHeight, 13 * 0.4);
    EXPECT_LT(xHeight, 13 * 0.7);
    EXPECT_GT(theme.xHeight(26, TembraWeight::regular), 1.8 * xHeight);

    const UI::FontMetrics metrics = UI::fontMetrics(theme.font(13, TembraWeight::regular));
    const double natural = metrics.ascent + metrics.descent + metrics.leading;
    EXPECT_NEAR(theme.lineSpacing(20, 13, TembraWeight::regular), 20 - natural, 1e-9);
    EXPECT_EQ(theme.lineSpacing(5, 13, TembraWeight::regular), 0);
    // A larger text size scales the line height with the font.
    Theme large = theme;
    large.fontScale = FontScale::pinned(DynamicTypeSize::accessibility4);
    const double scaled = large.scaledSize(13);
    const UI::FontMetrics bigger = UI::fontMetrics(large.font(13, TembraWeight::regular));
    EXPECT_NEAR(large.lineSpacing(20, 13, TembraWeight::regular),
                std::max(0.0, 20 * scaled / 13 - (bigger.ascent + bigger.descent + bigger.leading)),
                1e-9);
}

TEST(AdaptersTest, ElevationDrawsAtMostTwoShadowsAndReduceMotionDropsAnimations) {
    auto threeLayers = Elevation::overlay;
    threeLayers.push_back({Elevation::shadow, 8, 4});
    auto host = Testing::host(tembraElevation(UI::Fill({}).frame(40, 40), threeLayers));
    const auto shadows =
        host->inspect().findAll([](const UI::LaidOutNode& n) { return n.shadow.has_value(); });
    EXPECT_EQ(shadows.size(), 2u);
    auto single =
        Testing::host(tembraElevation(UI::Fill({}).frame(40, 40), {{Elevation::shadow, 8, 4}}));
    // The tree is kept: find() answers a node inside it.
    const auto singleTree = single->inspect();
    const auto* shadow =
        singleTree.find([](const UI::LaidOutNode& n) { return n.shadow.has_value(); });
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->shadow->radius, 4);
    EXPECT_EQ(shadow->shadow->y, 4);
    auto none = Testing::host(tembraElevation(UI::Fill({}).frame(40, 40), {}));
    EXPECT_EQ(none->inspect().find([](const UI::LaidOutNode& n) { return n.shadow.has_value(); }),
              nullptr);
    for (auto curve : {TembraCurve::easeOut, TembraCurve::easeStandard}) {
        for (auto duration : {TembraDuration::fast, TembraDuration::base, TembraDuration::slow}) {
            EXPECT_EQ(tembraAnimation(curve, duration, true), std::nullopt);
        }
    }
}

TEST(AdaptersTest, FocusRingSitsThreePointsOutsideInTheAccent) {
    auto focused = Testing::host(focusRing(UI::Fill({}).frame(100, 40), true, 6), {200, 100});
    const auto focusedTree = focused->inspect();
    const auto* ring = focusedTree.findTag("focusRing");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->frame, (UI::Rect{47, 27, 106, 46}));
    EXPECT_EQ(ring->strokeWidth, 2);
    EXPECT_EQ(ring->stroke, toColor(Palette::light().accent));
    auto unfocused = Testing::host(focusRing(UI::Fill({}).frame(100, 40), false, 6), {200, 100});
    EXPECT_EQ(unfocused->inspect().findTag("focusRing"), nullptr);
}

TEST(AdaptersTest, InstantToggleLeavesTheNegation) {
    bool value = true;
    UI::Binding<bool> binding{[&] { return value; }, [&](bool v) { value = v; }};
    InstantPresentation::toggle(binding);
    EXPECT_FALSE(value);
}

}  // namespace
