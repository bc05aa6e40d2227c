#include <gtest/gtest.h>

#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Rows/RowsDivided.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace {

using namespace TembraDesignSystem;

ListHoverState stateWithRows(std::vector<ListRowFrame> frames) {
    ListHoverState state;
    state.setFrames(std::move(frames));
    return state;
}

TEST(ListHoverStateTest, PointerMapsToAtMostOneRowWithHalfOpenEdges) {
    auto state =
        stateWithRows({{1, {0, 40, 100, 40}}, {0, {0, 0, 100, 40}}, {2, {0, 81, 100, 40}}});
    state.handleHover({true, {10, 40}});
    EXPECT_EQ(state.hoveredIndex(), 1);
    state.handleHover({true, {10, 80.5}});
    EXPECT_EQ(state.hoveredIndex(), std::nullopt);
    state.handleHover({true, {10, 10}});
    EXPECT_EQ(state.hoveredIndex(), 0);
    EXPECT_FALSE(state.box(1)->isHovering());
    EXPECT_TRUE(state.box(0)->isHovering());
    state.handleHover({false, {}});
    EXPECT_EQ(state.hoveredIndex(), std::nullopt);
    EXPECT_FALSE(state.box(0)->isHovering());

    auto overlapping = stateWithRows({{3, {0, 0, 100, 50}}, {2, {0, 20, 100, 50}}});
    overlapping.handleHover({true, {10, 30}});
    EXPECT_EQ(overlapping.hoveredIndex(), 2);
}

TEST(ListHoverStateTest, MovingWritesOnlyTheTwoBoxesInvolved) {
    ListHoverState state;
    for (int i = 0; i < 7; ++i) {
        state.box(i);
    }
    state.setHovered(2);
    std::vector<std::size_t> before;
    for (int i = 0; i < 7; ++i) {
        before.push_back(state.box(i)->changeCount());
    }
    const auto hoveredChanges = state.hoveredChangeCount();
    state.setHovered(5);
    for (int i = 0; i < 7; ++i) {
        const std::size_t expected =
            before[static_cast<std::size_t>(i)] + (i == 2 || i == 5 ? 1 : 0);
        EXPECT_EQ(state.box(i)->changeCount(), expected) << i;
    }
    EXPECT_EQ(state.hoveredChangeCount(), hoveredChanges + 1);
    state.setHovered(5);
    EXPECT_EQ(state.hoveredChangeCount(), hoveredChanges + 1);
    EXPECT_EQ(state.box(5)->changeCount(), before[5] + 1);
}

TEST(ListHoverStateTest, RepeatedHoverWritesNotifyOnce) {
    RowHoverState box;
    box.setHovering(true);
    box.setHovering(true);
    EXPECT_EQ(box.changeCount(), 1u);
}

UI::View listRow(int i, bool selected = false) {
    return UI::View(Row(selected, false, RowDensity::compact, RowCorner::rounded, {},
                        {UI::Text("Row " + std::to_string(i))}))
        .tag("row" + std::to_string(i));
}

std::vector<double> ruleOpacities(const UI::LaidOutNode& tree) {
    std::vector<double> out;
    for (const auto* rule :
         tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "RowSeparatorRule"; })) {
        const auto* shape = rule->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
        out.push_back(shape->opacity);
    }
    return out;
}

TEST(RowsDividedTest, RulesHideNextToWashedRowsAndKeepTheirHeight) {
    auto host = Testing::host(
        UI::View(RowsDivided(12, {listRow(0), listRow(1), listRow(2)})).frame(300, std::nullopt),
        {300, 200});
    auto tree = host->inspect();
    EXPECT_EQ(ruleOpacities(tree), (std::vector<double>{1, 1}));
    const auto* rule =
        tree.find([](const UI::LaidOutNode& n) { return n.kind == "RowSeparatorRule"; });
    EXPECT_EQ(rule->frame.height, 1);
    const auto* line = rule->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; });
    EXPECT_EQ(line->frame.width, 276);
    EXPECT_EQ(line->fill, Testing::color(Palette::light().lineSoft));

    const auto middle = tree.findTag("row1")->frame;
    host->pointerMoved({150, middle.midY()});
    EXPECT_EQ(ruleOpacities(Testing::settled(*host)), (std::vector<double>{0, 0}));
    host->pointerMoved({150, tree.findTag("row0")->frame.midY()});
    EXPECT_EQ(ruleOpacities(Testing::settled(*host)), (std::vector<double>{0, 1}));
    host->pointerMoved({150, tree.findTag("row2")->frame.midY()});
    EXPECT_EQ(ruleOpacities(Testing::settled(*host)), (std::vector<double>{1, 0}));
    EXPECT_EQ(host->inspect().findTag("row1")->frame, middle);
}

TEST(RowsDividedTest, EmptyAndSingleListsDrawNoRules) {
    auto empty = Testing::host(UI::View(RowsDivided(12, {})).tag("list"), {300, 200});
    EXPECT_TRUE(ruleOpacities(empty->inspect()).empty());
    auto single = Testing::host(UI::View(RowsDivided(12, {listRow(0)})), {300, 200});
    EXPECT_TRUE(ruleOpacities(single->inspect()).empty());
}

struct LazyList final : UI::CompositeView {
    LazyList(std::size_t count, int* built, bool footerSeparator,
             std::optional<std::size_t> selected)
        : count(count), built(built), footerSeparator(footerSeparator), selected(selected) {}
    std::size_t count;
    int* built;
    bool footerSeparator;
    std::optional<std::size_t> selected;
    UI::View body(UI::Context& context) const override {
        auto offset = context.state<double>("offset", 0);
        auto* counter = built;
        auto chosen = selected;
        auto list = LazyRowsDivided(
            count, [](std::size_t i) { return static_cast<std::uint64_t>(i) * 7 + 1; }, 12,
            footerSeparator,
            [counter, chosen](std::size_t i) {
                ++*counter;
                return listRow(static_cast<int>(i), chosen == i);
            },
            UI::Text("footer").tag("footer"));
        return UI::ScrollView(list, offset);
    }
};

TEST(LazyRowsDividedTest, BuildsOnlyVisibleRowsAndOneRowIsHoveredPerHost) {
    int built = 0;
    auto host = Testing::host(LazyList(10000, &built, true, std::nullopt), {300, 200});
    auto tree = host->inspect();
    EXPECT_NE(tree.findTag("row0"), nullptr);
    EXPECT_EQ(tree.findTag("row100"), nullptr);
    EXPECT_LT(built, 40);

    const auto row2 = tree.findTag("row2")->frame;
    const auto row3 = tree.findTag("row3")->frame;
    host->pointerMoved({150, row2.midY()});
    host->pointerMoved({150, row3.minY()});
    tree = Testing::settled(*host);
    const auto washed = tree.findAll([](const UI::LaidOutNode& n) {
        return n.kind == "WashLayer" && Testing::washFill(n) != Testing::color(TokenColor::clear());
    });
    ASSERT_EQ(washed.size(), 1u);
    EXPECT_EQ(washed.front()->frame, row3);
    // The rules on both sides of the hovered row hide; the others stay.
    const auto opacities = ruleOpacities(tree);
    EXPECT_EQ(std::count(opacities.begin(), opacities.end(), 0.0), 2);
}

TEST(LazyRowsDividedTest, EmptyDataShowsOnlyTheFooter) {
    int built = 0;
    auto host = Testing::host(LazyList(0, &built, true, std::nullopt), {300, 200});
    auto tree = host->inspect();
    EXPECT_NE(tree.findTag("footer"), nullptr);
    EXPECT_TRUE(ruleOpacities(tree).empty());

    auto one = Testing::host(LazyList(1, &built, true, std::size_t{0}), {300, 200});
    EXPECT_EQ(ruleOpacities(one->inspect()), (std::vector<double>{0}));
}

}  // namespace
