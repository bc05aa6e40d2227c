#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "TembraDesignSystem/Layouts/InlineOrStackedReflow.h"
#include "TembraDesignSystem/Layouts/WrapLayout.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace wrap_and_reflow_layout_test {

using namespace TembraDesignSystem;
using Reflow = InlineOrStackedReflow;

constexpr double infinity = std::numeric_limits<double>::infinity();

UI::View box(const std::string& tag, double width, double height) {
    return UI::Fill({}).frame(width, height).tag(tag);
}

// Ideal `ideal` wide, but takes any width it is offered.
UI::View stretchy(const std::string& tag, double ideal, double height) {
    UI::FlexFrame flex;
    flex.minWidth = 0;
    flex.idealWidth = ideal;
    flex.maxWidth = infinity;
    flex.minHeight = height;
    flex.maxHeight = height;
    return UI::Fill({}).frame(flex).tag(tag);
}

UI::Rect frameOf(const UI::LaidOutNode& tree, const std::string& tag) {
    const auto* node = tree.findTag(tag);
    EXPECT_NE(node, nullptr) << tag;
    return node != nullptr ? node->frame : UI::Rect{};
}

UI::View topLeft(UI::View content, double width) {
    return UI::VStack(
               UI::HorizontalAlignment::leading, 0,
               {content.tag("layout").frame(UI::FlexFrame{std::nullopt, std::nullopt, width}),
                UI::Spacer()})
        .frame(width, 400, UI::Alignment::topLeading());
}

TEST(WrapLayoutTest, PlacesTheSolversFrames) {
    const WrapLayout layout(8, 4, WrapLayoutSolver::LineAlignment::center,
                            WrapLayoutSolver::Justify::leading, 0);
    std::vector<UI::View> children;
    std::vector<WrapLayoutSolver::Item> items;
    const double widths[] = {60, 90, 40, 120, 30};
    const double heights[] = {20, 14, 20, 18, 10};
    for (int i = 0; i < 5; ++i) {
        children.push_back(box("c" + std::to_string(i), widths[i], heights[i]));
        items.push_back({widths[i], widths[i], heights[i], 0, false, false});
    }
    children[2] = wrapYieldsFirst(children[2]);
    items[2].yieldsFirst = true;
    // The container reports the widest line's extent and is then placed in bounds of that width,
    // where the carried item finds no room beside the item after it.
    const auto sized =
        WrapLayoutSolver::solve(items, 200, 8, 4, layout.alignment, layout.justify, 0);
    const auto expected =
        WrapLayoutSolver::solve(items, sized.width, 8, 4, layout.alignment, layout.justify, 0);
    auto host = Testing::host(topLeft(layout(children), 200), {200, 400});
    const auto tree = host->inspect();
    const auto origin = frameOf(tree, "layout");
    for (const auto& frame : expected.frames) {
        const auto placed = frameOf(tree, "c" + std::to_string(frame.index));
        EXPECT_EQ(placed,
                  (UI::Rect{origin.x + frame.x, origin.y + frame.y, frame.width, frame.height}))
            << frame.index;
    }
    EXPECT_EQ(origin.width, sized.width);
    EXPECT_EQ(origin.height, expected.height);
}

TEST(WrapLayoutTest, WorkbarLinesAreThirtyHighWithControlsFiveDown) {
    const WrapLayout workbar(12, 12, WrapLayoutSolver::LineAlignment::center,
                             WrapLayoutSolver::Justify::leading, 30);
    auto host = Testing::host(
        topLeft(workbar({box("a", 120, 20), box("b", 120, 20), wrapPinsTrailing(box("c", 60, 20))}),
                300),
        {300, 400});
    const auto tree = host->inspect();
    const auto a = frameOf(tree, "a");
    const auto c = frameOf(tree, "c");
    EXPECT_EQ(a.y, 5);
    EXPECT_EQ(frameOf(tree, "b").y, 5);
    EXPECT_EQ(c.y - a.y, 42);
    EXPECT_EQ(c.x, 240);  // pinned to the trailing edge of its own line
    EXPECT_EQ(frameOf(tree, "layout").height, 30 + 12 + 30);
}

TEST(WrapLayoutTest, GrowsUpToTheInfiniteWidthAndReportsAtMostTheProposal) {
    UI::FlexFrame capped;
    capped.minWidth = 30;
    capped.idealWidth = 30;
    capped.maxWidth = 70;
    capped.minHeight = capped.maxHeight = 10;
    const WrapLayout layout(10, 4, WrapLayoutSolver::LineAlignment::top,
                            WrapLayoutSolver::Justify::leading, 0);
    auto host = Testing::host(
        topLeft(layout({box("a", 40, 10), wrapGrow(UI::Fill({}).frame(capped).tag("g"), 1)}), 200),
        {200, 400});
    const auto tree = host->inspect();
    EXPECT_EQ(frameOf(tree, "g").width, 70);

    auto empty = Testing::host(topLeft(layout({}), 200), {200, 400});
    EXPECT_EQ(frameOf(empty->inspect(), "layout").height, 0);
}

struct ReflowCase {
    const char* name;
    Reflow::Growth leading;
    Reflow::Growth trailing;
    Reflow::InlineDistribution distribution;
    bool firstStretches;
    double firstIdeal, secondIdeal;
    double offered;
    UI::Rect first, second;
    double reportedWidth;
};

TEST(InlineOrStackedReflowTest, InlineStackedPackedAndBothFill) {
    using G = Reflow::Growth;
    using D = Reflow::InlineDistribution;
    const ReflowCase cases[] = {
        {"inline 300",
         G::fills,
         G::hugs,
         D::spread,
         true,
         120,
         80,
         300,
         {0, 0, 212, 20},
         {220, 0, 80, 20},
         300},
        {"equality fits",
         G::fills,
         G::hugs,
         D::spread,
         true,
         120,
         80,
         208,
         {0, 0, 120, 20},
         {128, 0, 80, 20},
         208},
        {"stacked 150",
         G::fills,
         G::hugs,
         D::spread,
         true,
         120,
         80,
         150,
         {0, 0, 150, 20},
         {0, 28, 80, 20},
         150},
        {"packed stretches",
         G::fills,
         G::hugs,
         D::packed,
         true,
         120,
         80,
         300,
         {0, 0, 212, 20},
         {220, 0, 80, 20},
         300},
        {"packed stays",
         G::fills,
         G::hugs,
         D::packed,
         false,
         120,
         80,
         300,
         {0, 0, 120, 20},
         {128, 0, 80, 20},
         208},
        {"both fill, second wide",
         G::fills,
         G::fills,
         D::spread,
         true,
         30,
         200,
         300,
         {0, 0, 92, 20},
         {100, 0, 200, 20},
         300},
        {"both fill, halves",
         G::fills,
         G::fills,
         D::spread,
         true,
         30,
         40,
         300,
         {0, 0, 146, 20},
         {154, 0, 146, 20},
         300},
        {"fillsStacked inline hugs",
         G::fillsStacked,
         G::hugs,
         D::spread,
         true,
         120,
         80,
         300,
         {0, 0, 120, 20},
         {220, 0, 80, 20},
         300},
        {"fillsStacked stacked fills",
         G::fillsStacked,
         G::hugs,
         D::spread,
         true,
         120,
         80,
         150,
         {0, 0, 150, 20},
         {0, 28, 80, 20},
         150},
    };
    for (const auto& c : cases) {
        Reflow reflow;
        reflow.spacing = 8;
        reflow.leading = c.leading;
        reflow.trailing = c.trailing;
        reflow.inlineDistribution = c.distribution;
        const auto first =
            c.firstStretches ? stretchy("first", c.firstIdeal, 20) : box("first", c.firstIdeal, 20);
        const auto second = c.trailing == G::fills ? stretchy("second", c.secondIdeal, 20)
                                                   : box("second", c.secondIdeal, 20);
        auto host = Testing::host(UI::VStack(UI::HorizontalAlignment::leading, 0,
                                             {reflow({first, second}).tag("layout"), UI::Spacer()})
                                      .frame(c.offered, 400, UI::Alignment::topLeading()),
                                  {c.offered, 400});
        const auto tree = host->inspect();
        EXPECT_EQ(frameOf(tree, "first"), c.first) << c.name;
        EXPECT_EQ(frameOf(tree, "second"), c.second) << c.name;
        EXPECT_EQ(frameOf(tree, "layout").width, c.reportedWidth) << c.name;
    }
}

TEST(InlineOrStackedReflowTest, CentresUnequalHeightsInlineAndUsesStackedSpacing) {
    Reflow reflow;
    reflow.spacing = 8;
    reflow.stackedSpacing = 3;
    auto inlineHost = Testing::host(
        UI::VStack(
            UI::HorizontalAlignment::leading, 0,
            {reflow({box("first", 50, 10), box("second", 50, 30)}).tag("layout"), UI::Spacer()})
            .frame(300, 400, UI::Alignment::topLeading()),
        {300, 400});
    const auto tree = inlineHost->inspect();
    EXPECT_EQ(frameOf(tree, "first").y, 10);
    EXPECT_EQ(frameOf(tree, "layout").height, 30);

    auto stacked = Testing::host(
        UI::VStack(
            UI::HorizontalAlignment::leading, 0,
            {reflow({box("first", 50, 10), box("second", 50, 30)}).tag("layout"), UI::Spacer()})
            .frame(80, 400, UI::Alignment::topLeading()),
        {80, 400});
    const auto stackedTree = stacked->inspect();
    EXPECT_EQ(frameOf(stackedTree, "second").y, 13);
    EXPECT_EQ(frameOf(stackedTree, "layout").height, 43);
}

}  // namespace wrap_and_reflow_layout_test
