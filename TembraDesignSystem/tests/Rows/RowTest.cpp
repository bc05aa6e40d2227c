#include <gtest/gtest.h>

#include "Platform/Async/Clock.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;

UI::View row(RowDensity density, double contentHeight, bool selected = false,
             bool highlighted = false, RowCorner corner = RowCorner::rounded,
             std::function<void()> action = {}) {
    return UI::View(Row(selected, highlighted, density, corner, std::move(action),
                        {UI::Fill({}).frame(40, contentHeight)}))
        .tag("row");
}

UI::View column(UI::View content) {
    return UI::VStack(UI::HorizontalAlignment::leading, 0, {std::move(content), UI::Spacer()})
        .frame(300, 300);
}

TEST(RowTest, HeightFollowsTheDensity) {
    const struct {
        RowDensity density;
        double content;
        double height;
    } cases[] = {{RowDensity::note, 18, 34},     {RowDensity::rail, 10, 32},
                 {RowDensity::list, 10, 44},     {RowDensity::list, 40, 56},
                 {RowDensity::rank, 10, 36},     {RowDensity::rank, 30, 38},
                 {RowDensity::spacious, 10, 44}, {RowDensity::spacious, 30, 54},
                 {RowDensity::compact, 20, 36},  {RowDensity::speaker, 30, 46}};
    for (const auto& c : cases) {
        auto host = Testing::host(column(row(c.density, c.content)), {300, 300});
        const auto tree = host->inspect();
        const auto* node = tree.findTag("row");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->frame.height, c.height) << static_cast<int>(c.density) << " " << c.content;
        EXPECT_EQ(node->frame.width, 300);
    }
}

TEST(RowTest, WashSelectedOverHighlightedOverHover) {
    const auto& p = Palette::light();
    struct Case {
        bool selected;
        bool highlighted;
        bool pointer;
        TokenColor expected;
    };
    const Case cases[] = {{true, true, true, p.surfaceSelected},
                          {true, true, false, p.surfaceSelected},
                          {false, true, false, p.surfaceHover},
                          {false, false, true, p.surfaceHover},
                          {false, false, false, TokenColor::clear()}};
    for (const auto& c : cases) {
        auto host = Testing::host(column(row(RowDensity::list, 20, c.selected, c.highlighted)));
        if (c.pointer) {
            host->pointerMoved({150, 20});
        }
        EXPECT_EQ(Testing::washFill(Testing::settled(*host)), Testing::color(c.expected))
            << c.selected << c.highlighted << c.pointer;
    }
}

TEST(RowTest, CornerRadiusAndReducedMotion) {
    auto square = Testing::host(column(row(RowDensity::list, 20, true, false, RowCorner::square)));
    const auto tree = square->inspect();
    const auto* wash = tree.find([](const UI::LaidOutNode& n) { return n.kind == "WashLayer"; });
    ASSERT_NE(wash, nullptr);
    EXPECT_EQ(wash->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; })->cornerRadius,
              0);

    for (bool reduce : {false, true}) {
        Async::ManualClock clock;
        auto model = std::make_shared<UI::Published<bool>>(false);
        struct Probe final : UI::CompositeView {
            explicit Probe(std::shared_ptr<UI::Published<bool>> m) : model(std::move(m)) {}
            std::shared_ptr<UI::Published<bool>> model;
            UI::View body(UI::Context&) const override {
                return row(RowDensity::list, 20, model->get());
            }
        };
        Theme theme = Theme::light();
        theme.reduceMotion = reduce;
        auto host = Testing::host(column(applyTheme(Probe(model), theme)), {300, 300}, &clock);
        host->update();
        model->set(true);
        host->update();
        clock.advance(std::chrono::milliseconds(60));
        const auto fill = Testing::washFill(host->inspect());
        ASSERT_TRUE(fill.has_value());
        if (reduce) {
            EXPECT_EQ(*fill, Testing::color(Palette::light().surfaceSelected));
        } else {
            EXPECT_GT(fill->opacity, 0);
            EXPECT_LT(fill->opacity, Palette::light().surfaceSelected.opacity);
        }
        clock.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(Testing::washFill(host->inspect()),
                  Testing::color(Palette::light().surfaceSelected));
    }
}

TEST(RowTest, ActionCoversPaddingAndTraitsFollowTheAction) {
    int taps = 0;
    auto host = Testing::host(
        column(row(RowDensity::list, 20, true, false, RowCorner::rounded, [&] { ++taps; })),
        {300, 300});
    host->click({290, 40});
    host->click({2, 2});
    EXPECT_EQ(taps, 2);
    auto tree = host->inspect();
    EXPECT_NE(tree.find([](const UI::LaidOutNode& n) { return n.isButton && n.isSelected; }),
              nullptr);

    auto plain = Testing::host(column(row(RowDensity::list, 20, true)));
    EXPECT_EQ(
        plain->inspect().find([](const UI::LaidOutNode& n) { return n.isButton || n.isSelected; }),
        nullptr);
}

TEST(RowTest, RowOutsideADividedListPublishesNothing) {
    std::set<int> seen{99};
    auto view = column(row(RowDensity::list, 20, true))
                    .onPreferenceChange<RowSeparatorSuppressionKey>(
                        [&](const std::set<int>& v) { seen = v; });
    auto host = Testing::host(view);
    host->update();
    EXPECT_TRUE(seen.empty());
}

TEST(RowTest, BoxWashColours) {
    const auto& p = Palette::light();
    auto hover = std::make_shared<RowHoverState>();
    auto focused = Testing::host(UI::View(RowBoxWash(hover, false, true)).frame(10, 10));
    EXPECT_EQ(
        focused->inspect().find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; })->fill,
        Testing::color(p.surfaceHover));
    auto idle = Testing::host(UI::View(RowBoxWash(hover, false, false)).frame(10, 10));
    EXPECT_EQ(
        idle->inspect().find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; })->fill,
        Testing::color(TokenColor::clear()));
}

}  // namespace
