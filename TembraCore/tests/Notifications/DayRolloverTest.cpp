#include <gtest/gtest.h>

#include <vector>

#include "TembraCore/Notifications/DayRollover.h"
#include "TembraCore/Notifications/NotificationSlotPolicy.h"

namespace TembraCore {
namespace day_rollover_test {

constexpr std::int64_t hourMs = 3'600'000;

struct BoundaryCase {
    std::string name;
    std::string zone;
    std::int64_t afterMs;   // ms since 1970 UTC
    std::int64_t expected;  // ms since 1970 UTC
};

TEST(DayRolloverTest, NextLocalMidnight) {
    // Havana: 2024-03-10 00:00 CST (UTC-5) jumps to 01:00 CDT, so that midnight does not exist;
    // 2024-11-03 01:00 CDT (UTC-4) falls back to 00:00 CST, so that midnight occurs twice.
    const std::vector<BoundaryCase> cases{
        {"afternoon", "Europe/Berlin", 1718631000000 /* 2024-06-17 15:30 CEST */,
         1718661600000 /* 2024-06-18 00:00 CEST */},
        {"exactly at midnight gives the next one", "Europe/Berlin", 1718661600000,
         1718661600000 + 24 * hourMs},
        {"half a second before midnight", "Europe/Berlin", 1718661600000 - 500, 1718661600000},
        {"skipped midnight is the first instant after the gap", "America/Havana",
         1710010800000 /* 2024-03-09 14:00 CST */, 1710046800000 /* 2024-03-10 01:00 CDT */},
        {"repeated midnight is the first of the two", "America/Havana",
         1730570400000 /* 2024-11-02 14:00 CDT */, 1730606400000 /* 2024-11-03 00:00 CDT */},
        {"after the repeated midnights, the next day's", "America/Havana",
         1730610000000 /* 2024-11-03 00:00 CST, the second one */,
         1730696400000 /* 2024-11-04 00:00 CST */},
        {"the calendar's zone decides", "Asia/Tokyo", 1718631000000 /* 22:30 JST */,
         1718636400000 /* 2024-06-18 00:00 JST */},
        {"end of a month", "UTC", 1719791999000 /* 2024-06-30 23:59:59 */,
         1719792000000 /* 2024-07-01 */},
    };
    for (const auto& c : cases) {
        const auto calendar = GregorianCalendar::inTimeZone(c.zone);
        ASSERT_TRUE(calendar) << c.zone;
        EXPECT_EQ(DayRollover::nextDayBoundary(c.afterMs, *calendar), c.expected) << c.name;
    }
}

TEST(NotificationSlotPolicyTest, RectEdgesAreOneAdditionEach) {
    const NotificationSlotPolicy::Rect screen{0, 25, 1440, 875};
    EXPECT_EQ(screen.maxX(), 1440);
    EXPECT_EQ(screen.maxY(), 900);
    const NotificationSlotPolicy::Rect degenerate{10.5, 40, 0, -15};
    EXPECT_EQ(degenerate.maxX(), 10.5);
    EXPECT_EQ(degenerate.maxY(), 25);
}

}  // namespace day_rollover_test
}  // namespace TembraCore
