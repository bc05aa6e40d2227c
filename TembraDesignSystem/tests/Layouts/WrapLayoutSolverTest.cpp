#include <gtest/gtest.h>

#include <limits>

#include "TembraDesignSystem/Layouts/WrapLayoutSolver.h"

namespace wrap_layout_solver_test {

using namespace TembraDesignSystem;
using Solver = WrapLayoutSolver;
using Item = Solver::Item;
using Line = Solver::Line;

constexpr double infinity = std::numeric_limits<double>::infinity();

Item item(double basis, double height = 10, bool yields = false) {
    Item result;
    result.basis = basis;
    result.maxWidth = basis;
    result.height = height;
    result.yieldsFirst = yields;
    return result;
}

Solver::Solution solve(const std::vector<Item>& items, double width,
                       Solver::Justify justify = Solver::Justify::leading,
                       Solver::LineAlignment alignment = Solver::LineAlignment::top,
                       double minLineHeight = 0) {
    return Solver::solve(items, width, 10, 4, alignment, justify, minLineHeight);
}

TEST(WrapLayoutSolverTest, EmptyInfiniteAndTooWide) {
    EXPECT_EQ(solve({}, 100), Solver::Solution{});
    EXPECT_TRUE(Solver::breakLines({}, 100, 10).empty());

    const auto wide = solve({item(40), item(50, 20), item(60)}, infinity);
    ASSERT_EQ(wide.frames.size(), 3u);
    EXPECT_EQ(wide.frames[2], (Solver::Frame{2, 110, 0, 60, 10}));
    EXPECT_EQ(wide.width, 40 + 50 + 60 + 2 * 10);
    EXPECT_EQ(wide.height, 20);

    // A lone item wider than the line keeps the line's width, on a line of its own.
    const auto alone = solve({item(30), item(250), item(30)}, 100, Solver::Justify::trailing);
    EXPECT_EQ(Solver::breakLines({item(30), item(250), item(30)}, 100, 10),
              (std::vector<Line>{{0}, {1}, {2}}));
    EXPECT_EQ(alone.frames[1], (Solver::Frame{1, 0, 14, 100, 10}));
    EXPECT_EQ(alone.height, 3 * 10 + 2 * 4);
}

TEST(WrapLayoutSolverTest, YieldingItemsMakeRoomBeforeABreak) {
    const struct {
        const char* name;
        std::vector<Item> items;
        double width;
        std::vector<Line> lines;
    } cases[] = {
        // A and Y fit, A Y B do not, A B do: Y gives up its place.
        {"yield one", {item(40), item(30, 10, true), item(40)}, 100, {{0, 2}, {1}}},
        // Two yielding items leave in reverse order and open the next line ahead of nothing.
        {"two yield",
         {item(20), item(20, 10, true), item(20, 10, true), item(50)},
         80,
         {{0, 3}, {2, 1}}},
        // Still no room after the yields: the carried items open the next line before C.
        {"carried then item", {item(50), item(20, 10, true), item(60)}, 100, {{0}, {1, 2}}},
        // The yields empty the line: the carried items stand alone, the item starts the next.
        {"emptied line", {item(30, 10, true), item(90)}, 100, {{0}, {1}}},
        // Carried items never return, even when a later item would leave room.
        {"no return", {item(40), item(30, 10, true), item(40), item(5)}, 110, {{0, 2, 3}, {1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Solver::breakLines(c.items, c.width, 10), c.lines) << c.name;
    }
}

TEST(WrapLayoutSolverTest, JustificationAndPinnedItems) {
    const auto trailing = solve({item(30), item(30)}, 100, Solver::Justify::trailing);
    EXPECT_EQ(trailing.frames[0].x, 30);
    EXPECT_EQ(trailing.frames[1].x, 70);
    EXPECT_EQ(trailing.width, 100);

    auto pinned = std::vector<Item>{item(10), item(10), item(10), item(10)};
    pinned[2].pinsTrailing = true;
    const auto leading = solve(pinned, 100);
    ASSERT_EQ(leading.frames.size(), 4u);
    EXPECT_EQ(leading.frames[0].x, 0);
    EXPECT_EQ(leading.frames[1].x, 20);
    EXPECT_EQ(leading.frames[2].x, 70);  // 40 plus the leftover 30 of a line using 70
    EXPECT_EQ(leading.frames[3].x, 90);
    EXPECT_EQ(leading.width, 100);

    const auto unpinned = solve({item(10), item(10)}, 100);
    EXPECT_EQ(unpinned.width, 30);
}

TEST(WrapLayoutSolverTest, GrowWeightsAndClamps) {
    auto a = item(20);
    auto b = item(20);
    a.grow = 1;
    b.grow = 2;
    a.maxWidth = b.maxWidth = 1000;
    // free = 80 - (20 + 20 + 10) = 30
    EXPECT_EQ(Solver::lineWidths({a, b}, {0, 1}, 80, 10), (std::vector<double>{30, 40}));

    // A clamped item hands what it was refused to the others in the next pass.
    auto c = item(20);
    c.grow = 1;
    c.maxWidth = 25;
    auto d = item(20);
    d.grow = 1;
    d.maxWidth = 1000;
    EXPECT_EQ(Solver::lineWidths({c, d}, {0, 1}, 90, 10), (std::vector<double>{25, 55}));

    // Non-growing and infinite widths keep the basis.
    EXPECT_EQ(Solver::lineWidths({item(20), a}, {0, 1}, infinity, 10),
              (std::vector<double>{20, 20}));
    EXPECT_TRUE(Solver::lineWidths({a}, {}, 80, 10).empty());
}

TEST(WrapLayoutSolverTest, LineHeightsAndAlignment) {
    const auto centred = solve({item(10, 10), item(10, 30)}, 100, Solver::Justify::leading,
                               Solver::LineAlignment::center);
    EXPECT_EQ(centred.frames[0].y, 10);
    EXPECT_EQ(centred.frames[1].y, 0);

    const auto tall = solve({item(60, 20), item(60, 20)}, 100, Solver::Justify::leading,
                            Solver::LineAlignment::center, 30);
    EXPECT_EQ(tall.frames[0].y, 5);
    EXPECT_EQ(tall.frames[1].y, 30 + 4 + 5);
    EXPECT_EQ(tall.height, 30 + 4 + 30);
}

}  // namespace wrap_layout_solver_test
