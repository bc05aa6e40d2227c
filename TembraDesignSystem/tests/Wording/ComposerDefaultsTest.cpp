#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "TembraDesignSystem/Wording/ComposerDefaults.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::WordingTesting;

namespace composer_defaults_test {

using Proposal = ComposerDefaults::Range;

struct SlotCase {
    int hour, minute, second;
    int expectedDay, expectedHour, expectedMinute;
};

}  // namespace composer_defaults_test

using namespace composer_defaults_test;

TEST(ComposerDefaultsTest, NextSlotIsTheNextHalfHourStrictlyAfter) {
    const auto calendar = zone("Europe/Berlin");
    const SlotCase cases[] = {
        {10, 15, 20, 5, 10, 30}, {10, 45, 0, 5, 11, 0},   {10, 30, 0, 5, 11, 0},
        {23, 50, 0, 6, 0, 0},    {10, 29, 59, 5, 10, 30}, {0, 0, 0, 5, 0, 30},
    };
    for (const auto& c : cases) {
        const auto instant = at(calendar, 2026, 3, 5, c.hour, c.minute) + c.second * 1000LL;
        EXPECT_EQ(ComposerDefaults::nextSlot(instant, calendar),
                  at(calendar, 2026, 3, c.expectedDay, c.expectedHour, c.expectedMinute))
            << c.hour << ":" << c.minute << ":" << c.second;
    }
    // New York skips 02:00 to 03:00 on 8 March 2026: after 01:50 comes 03:00.
    const auto newYork = zone("America/New_York");
    EXPECT_EQ(ComposerDefaults::nextSlot(at(newYork, 2026, 3, 8, 1, 50), newYork),
              at(newYork, 2026, 3, 8, 3, 0));
    EXPECT_EQ(ComposerDefaults::nextSlot(at(newYork, 2026, 3, 8, 3, 0), newYork) -
                  at(newYork, 2026, 3, 8, 3, 0),
              30 * 60'000);
}

TEST(ComposerDefaultsTest, DefaultRangeStartsAtTheNextSlotTodayAndAtNoonOtherDays) {
    const auto calendar = zone("Europe/Berlin");
    const auto now = at(calendar, 2026, 3, 5, 10, 15);
    const Proposal today{at(calendar, 2026, 3, 5, 10, 30), at(calendar, 2026, 3, 5, 11, 0)};
    EXPECT_EQ(ComposerDefaults::defaultRange(now, std::nullopt, calendar), today);
    EXPECT_EQ(ComposerDefaults::defaultRange(now, at(calendar, 2026, 3, 5, 22, 0), calendar),
              today);
    EXPECT_EQ(ComposerDefaults::defaultRange(now, at(calendar, 2026, 3, 9, 8, 0), calendar),
              (Proposal{at(calendar, 2026, 3, 9, 12, 0), at(calendar, 2026, 3, 9, 12, 30)}));
    EXPECT_EQ(ComposerDefaults::defaultRange(now, at(calendar, 2026, 2, 1, 23, 0), calendar),
              (Proposal{at(calendar, 2026, 2, 1, 12, 0), at(calendar, 2026, 2, 1, 12, 30)}));

    // Khartoum moved from +2 to +3 at noon on 15 January 2000: noon did not exist that day, and
    // the proposal takes the next existing time, 13:00 (10:00 UTC).
    const auto khartoum = zone("Africa/Khartoum");
    const auto noonless =
        ComposerDefaults::defaultRange(now, at(khartoum, 2000, 1, 15, 8, 0), khartoum);
    EXPECT_EQ(noonless.startMs, 947930400000LL);
    EXPECT_EQ(noonless.endMs - noonless.startMs, ComposerDefaults::defaultDurationMs);
}

TEST(ComposerDefaultsTest, TimedRangeKeepsTheFirstDayAndEndsOnTheLastDay) {
    const auto calendar = zone("Europe/Berlin");
    const auto friday = at(calendar, 2026, 3, 6, 9, 0);
    const auto monday = at(calendar, 2026, 3, 2, 0, 0);
    const auto wednesday = at(calendar, 2026, 3, 4, 0, 0);
    EXPECT_EQ(ComposerDefaults::timedRange(monday, wednesday, friday, calendar),
              (Proposal{at(calendar, 2026, 3, 2, 12, 0), at(calendar, 2026, 3, 4, 12, 30)}));
    EXPECT_EQ(ComposerDefaults::timedRange(monday, monday, friday, calendar),
              ComposerDefaults::defaultRange(friday, monday, calendar));
    const auto at1510 = at(calendar, 2026, 3, 5, 15, 10);
    EXPECT_EQ(ComposerDefaults::timedRange(at(calendar, 2026, 3, 5, 0, 0),
                                           at(calendar, 2026, 3, 6, 0, 0), at1510, calendar),
              (Proposal{at(calendar, 2026, 3, 5, 15, 30), at(calendar, 2026, 3, 6, 16, 0)}));
    // Across New York's clock change the end keeps its wall-clock time.
    const auto newYork = zone("America/New_York");
    EXPECT_EQ(
        ComposerDefaults::timedRange(at(newYork, 2026, 3, 7, 0, 0), at(newYork, 2026, 3, 9, 0, 0),
                                     at(newYork, 2026, 3, 1, 9, 0), newYork),
        (Proposal{at(newYork, 2026, 3, 7, 12, 0), at(newYork, 2026, 3, 9, 12, 30)}));
}

TEST(ComposerDefaultsTest, WholeDaysNeedBothEndsExactlyOnMidnight) {
    const auto calendar = zone("Europe/Berlin");
    const auto midnight = at(calendar, 2026, 3, 5, 0, 0);
    const auto next = at(calendar, 2026, 3, 6, 0, 0);
    struct Case {
        std::int64_t start, end;
        bool expected;
    };
    const Case cases[] = {
        {midnight, next, true},      {midnight, midnight, true}, {midnight + 1, next, false},
        {midnight, next - 1, false}, {next, midnight, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComposerDefaults::spansWholeDays(c.start, c.end, calendar), c.expected)
            << c.start << " " << c.end;
    }
}

TEST(EventTimeRangeTest, MovingKeepsTheLengthAndEndingMovesBackWhenItMust) {
    struct Case {
        EventTimeRange range;
        bool move;
        std::int64_t to;
        EventTimeRange expected;
    };
    const Case cases[] = {
        {{1000, 4000}, true, 10000, {10000, 13000}},
        {{1000, 4000}, false, 6000, {1000, 6000}},
        {{1000, 4000}, false, 1000, {1000, 1000}},
        {{1000, 4000}, false, 500, {-2500, 500}},
        // An end before the start is a negative length, and stays one when moved.
        {{5000, 3000}, true, 10000, {10000, 8000}},
        {{5000, 3000}, false, 4000, {6000, 4000}},
    };
    for (const auto& c : cases) {
        const auto result = c.move ? c.range.moved(c.to) : c.range.ending(c.to);
        EXPECT_EQ(result, c.expected) << c.range.startMs << "," << c.range.endMs << " " << c.to;
    }
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(EventTimeRange({0, 1000}).moved(top).endMs, top);
}
