#include <gtest/gtest.h>

#include <chrono>

#include "TembraCore/ActionItems/ActionItemBuckets.h"

namespace TembraCore {
namespace action_item_buckets_test {

// Milliseconds of a UTC wall time.
std::int64_t utc(int year, unsigned month, unsigned day, int hour, int minute, int second = 0) {
    using namespace std::chrono;
    const sys_days date = std::chrono::year(year) / month / day;
    return duration_cast<milliseconds>(
               (date + hours(hour) + minutes(minute) + seconds(second)).time_since_epoch())
        .count();
}

GregorianCalendar zone(const char* id) {
    return *GregorianCalendar::inTimeZone(id);
}

TEST(GregorianCalendarTest, DaysFollowTheZoneAcrossClockChanges) {
    const auto york = zone("America/New_York");
    // 2026-03-08: clocks go from 02:00 EST to 03:00 EDT, so that day has 23 hours.
    const auto startMar8 = *york.startOfDay(utc(2026, 3, 8, 15, 0));
    EXPECT_EQ(startMar8, utc(2026, 3, 8, 5, 0));
    EXPECT_EQ(york.addingDays(startMar8, 1), utc(2026, 3, 9, 4, 0));
    EXPECT_EQ(york.addingDays(utc(2026, 3, 9, 4, 0), -1), startMar8);
    // A skipped midnight starts the day at the first instant after the gap (01:00, UTC-2).
    const auto paulo = zone("America/Sao_Paulo");
    EXPECT_EQ(paulo.startOfDay(2018, 11, 4), utc(2018, 11, 4, 3, 0));
    EXPECT_EQ(paulo.startOfDay(utc(2018, 11, 4, 15, 0)), utc(2018, 11, 4, 3, 0));
    EXPECT_EQ(york.startOfDay(2026, 2, 29), std::nullopt);
    EXPECT_EQ(york.yearMonth(utc(2026, 3, 1, 3, 0)), (GregorianCalendar::YearMonth{2026, 2}));
    EXPECT_FALSE(GregorianCalendar::inTimeZone("Nowhere/Atlantis"));
}

struct UrgencyCase {
    const char* zone;
    std::int64_t now;
    std::optional<std::int64_t> due;
    std::optional<std::int64_t> completed;
    UrgencyBucket expected;
};

TEST(UrgencyBucketTest, BoundariesFollowTheCalendarInTwoZones) {
    const auto yorkNow = utc(2026, 3, 5, 15, 0);  // Thursday 10:00 EST
    const auto tokyoNow = utc(2026, 3, 5, 1, 0);  // Thursday 10:00 JST, Wednesday 20:00 EST
    const std::vector<UrgencyCase> cases = {
        {"America/New_York", yorkNow, std::nullopt, std::nullopt, UrgencyBucket::none},
        {"America/New_York", yorkNow, utc(2026, 3, 5, 4, 59), std::nullopt, UrgencyBucket::overdue},
        {"America/New_York", yorkNow, utc(2026, 3, 5, 5, 0), std::nullopt, UrgencyBucket::dueToday},
        {"America/New_York", yorkNow, utc(2026, 3, 6, 4, 59), std::nullopt,
         UrgencyBucket::dueToday},
        {"America/New_York", yorkNow, utc(2026, 3, 6, 5, 0), std::nullopt, UrgencyBucket::thisWeek},
        // The seventh day starts at 00:00 EDT, an hour before 7 × 86,400,000 ms would say.
        {"America/New_York", yorkNow, utc(2026, 3, 12, 4, 0) - 1, std::nullopt,
         UrgencyBucket::thisWeek},
        {"America/New_York", yorkNow, utc(2026, 3, 12, 4, 0), std::nullopt, UrgencyBucket::later},
        {"America/New_York", yorkNow, utc(2026, 3, 12, 4, 30), std::nullopt, UrgencyBucket::later},
        {"America/New_York", yorkNow, utc(2026, 2, 1, 12, 0), yorkNow, UrgencyBucket::dueToday},
        {"America/New_York", yorkNow, utc(2026, 3, 6, 5, 0), yorkNow, UrgencyBucket::later},
        {"America/New_York", yorkNow, utc(2026, 3, 13, 12, 0), yorkNow, UrgencyBucket::later},
        {"America/New_York", yorkNow, std::nullopt, yorkNow, UrgencyBucket::none},
        // One instant, two zones: 23:59 yesterday in Tokyo is this morning in New York.
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 4, 14, 59), std::nullopt, UrgencyBucket::overdue},
        {"America/New_York", tokyoNow, utc(2026, 3, 4, 14, 59), std::nullopt,
         UrgencyBucket::dueToday},
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 4, 15, 0), std::nullopt, UrgencyBucket::dueToday},
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 5, 15, 0), std::nullopt, UrgencyBucket::thisWeek},
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 11, 15, 0) - 1, std::nullopt,
         UrgencyBucket::thisWeek},
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 11, 15, 0), std::nullopt, UrgencyBucket::later},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urgencyBucket(c.due, c.completed, c.now, zone(c.zone)), c.expected)
            << c.zone << " due " << c.due.value_or(-1) << " now " << c.now;
}

struct RecencyCase {
    const char* zone;
    std::int64_t now;
    std::int64_t completed;
    CompletedRecencyBucket expected;
};

TEST(CompletedRecencyTest, BoundariesFollowTheCalendarInTwoZones) {
    const auto lateMarch = utc(2026, 3, 20, 14, 0);    // 10:00 EDT
    const auto earlyMarch = utc(2026, 3, 5, 15, 0);    // 10:00 EST
    const auto afterChange = utc(2026, 3, 10, 4, 30);  // 00:30 EDT, two days after the change
    const auto tokyoNow = utc(2026, 3, 2, 1, 0);       // 10:00 JST
    const std::vector<RecencyCase> cases = {
        {"America/New_York", lateMarch, utc(2026, 3, 20, 4, 0, 1), CompletedRecencyBucket::today},
        {"America/New_York", lateMarch, lateMarch + 3'600'000, CompletedRecencyBucket::today},
        {"America/New_York", lateMarch, utc(2026, 3, 20, 3, 59), CompletedRecencyBucket::thisWeek},
        {"America/New_York", lateMarch, utc(2026, 3, 12, 14, 0), CompletedRecencyBucket::thisMonth},
        {"America/New_York", earlyMarch, utc(2026, 2, 25, 15, 0), CompletedRecencyBucket::earlier},
        {"America/New_York", earlyMarch, utc(2026, 2, 26, 5, 0), CompletedRecencyBucket::thisWeek},
        // A week before 00:00 EDT is 00:00 EST, 05:00 UTC, not 04:00.
        {"America/New_York", afterChange, utc(2026, 3, 3, 5, 0), CompletedRecencyBucket::thisWeek},
        {"America/New_York", afterChange, utc(2026, 3, 3, 4, 30),
         CompletedRecencyBucket::thisMonth},
        {"Asia/Tokyo", tokyoNow, utc(2026, 2, 22, 15, 0), CompletedRecencyBucket::thisWeek},
        {"Asia/Tokyo", tokyoNow, utc(2026, 2, 22, 14, 59), CompletedRecencyBucket::earlier},
        {"Asia/Tokyo", tokyoNow, utc(2026, 3, 1, 15, 0), CompletedRecencyBucket::today},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletedRecency::bucket(c.completed, c.now, zone(c.zone)), c.expected)
            << c.zone << " completed " << c.completed << " now " << c.now;
}

TEST(UrgencyBucketTest, RawValuesRoundTripAndUnknownTextHasNoCase) {
    for (const auto bucket : allUrgencyBuckets)
        EXPECT_EQ(urgencyBucketFromRawValue(rawValue(bucket)), bucket);
    for (const auto bucket : allCompletedRecencyBuckets)
        EXPECT_EQ(completedRecencyBucketFromRawValue(rawValue(bucket)), bucket);
    EXPECT_EQ(rawValue(UrgencyBucket::dueToday), "dueToday");
    EXPECT_EQ(urgencyBucketFromRawValue("due_today"), std::nullopt);
    EXPECT_EQ(completedRecencyBucketFromRawValue("Today"), std::nullopt);
}

}  // namespace action_item_buckets_test
}  // namespace TembraCore
