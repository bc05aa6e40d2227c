#include <gtest/gtest.h>

#include "TembraCore/Calendar/CoverageIntervalSet.h"

using TembraCore::CoverageIntervalSet;
using Intervals = std::vector<CoverageIntervalSet::Interval>;

TEST(CoverageIntervalSet, InsertingMergesOverlappingAndTouchingRanges) {
    struct Case {
        Intervals start;
        std::int64_t from, to;
        Intervals expected;
    };
    const std::vector<Case> cases = {
        {{{0, 10}}, 10, 20, {{0, 20}}},
        {{{0, 4}, {6, 8}, {20, 30}}, 5, 15, {{0, 4}, {5, 15}, {20, 30}}},
        {{{0, 4}, {6, 8}, {20, 30}}, 3, 25, {{0, 30}}},
        {{{0, 10}}, 40, 50, {{0, 10}, {40, 50}}},
        {{{0, 10}}, -20, -10, {{-20, -10}, {0, 10}}},
        {{{0, 10}}, 7, 7, {{0, 10}}},
        {{{0, 10}}, 9, 2, {{0, 10}}},
    };
    for (const auto& c : cases) {
        const CoverageIntervalSet set(c.start);
        EXPECT_EQ(set.inserting(c.from, c.to).intervals, c.expected) << c.from << ".." << c.to;
        EXPECT_EQ(set.intervals,
                  CoverageIntervalSet(c.start).intervals);  // the receiver is unchanged
    }
    EXPECT_EQ(CoverageIntervalSet({{20, 30}, {0, 10}, {10, 20}}).intervals, (Intervals{{0, 30}}));
    EXPECT_FALSE(CoverageIntervalSet::Interval::make(5, 5));
}

TEST(CoverageIntervalSet, GapsAndCoverOfAWindow) {
    const CoverageIntervalSet twoRanges({{10, 20}, {30, 40}});
    EXPECT_EQ(twoRanges.gaps(0, 100), (Intervals{{0, 10}, {20, 30}, {40, 100}}));
    EXPECT_TRUE(CoverageIntervalSet({{10, 20}}).gaps(12, 18).empty());
    EXPECT_EQ(CoverageIntervalSet().gaps(12, 18), (Intervals{{12, 18}}));
    EXPECT_TRUE(twoRanges.gaps(5, 5).empty());
    EXPECT_EQ(CoverageIntervalSet({{-10, 5}, {25, 60}}).gaps(0, 30), (Intervals{{5, 25}}));

    EXPECT_TRUE(CoverageIntervalSet({{0, 10}}).covers(2, 8));
    EXPECT_FALSE(CoverageIntervalSet({{0, 5}, {6, 10}}).covers(2, 8));
    EXPECT_TRUE(CoverageIntervalSet().covers(4, 4));
}
