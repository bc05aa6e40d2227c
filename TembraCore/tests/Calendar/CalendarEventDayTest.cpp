#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace calendar_event_day_test {

using namespace TembraCore;

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t hourMs = 3'600'000;
constexpr std::int64_t march10Utc = 1'710'028'800'000;  // 2024-03-10 00:00 UTC

GregorianCalendar zone(const std::string& id) {
    auto calendar = GregorianCalendar::inTimeZone(id);
    EXPECT_TRUE(calendar) << id;
    return calendar ? *calendar : CalendarEventDay::storageCalendar();
}

CalendarEvent event(std::optional<std::int64_t> start, bool allDay) {
    CalendarEvent e("e", "Event");
    e.startsAtMs = start;
    e.isAllDay = allDay;
    return e;
}

}  // namespace calendar_event_day_test

TEST(CalendarEventDay, AllDayValuesKeepTheirDateInEveryZone) {
    using namespace calendar_event_day_test;
    struct Case {
        const char* zone;
        std::int64_t localMidnightMs;  // 2024-03-10 00:00 in that zone
    };
    const Case cases[] = {
        {"America/Los_Angeles", 1'710'057'600'000},
        {"Asia/Tokyo", march10Utc - 9 * hourMs},
        {"Pacific/Kiritimati", march10Utc - 14 * hourMs},
        {"Etc/GMT+12", march10Utc + 12 * hourMs},
        {"UTC", march10Utc},
    };
    for (const auto& c : cases) {
        const auto calendar = zone(c.zone);
        EXPECT_EQ(CalendarEventDay::dayStart(march10Utc, true, calendar), c.localMidnightMs)
            << c.zone;
        const bool springsForward = std::string(c.zone) == "America/Los_Angeles";
        EXPECT_EQ(CalendarEventDay::allDayLocalDate(march10Utc, calendar),
                  c.localMidnightMs + (springsForward ? 11 : 12) * hourMs)
            << c.zone << ": noon, which on the day daylight saving begins is 11 hours in";
        // The inverse: any local instant on that date stores the same UTC midnight.
        EXPECT_EQ(CalendarEventDay::allDayStorageMs(c.localMidnightMs + 23 * hourMs - 1, calendar),
                  march10Utc)
            << c.zone;
    }
    // 2024-03-10 23:30 in Los Angeles.
    EXPECT_EQ(CalendarEventDay::allDayStorageMs(1'710'138'600'000, zone("America/Los_Angeles")),
              march10Utc);
}

TEST(CalendarEventDay, TheDayDaylightSavingBeginsIsTwentyThreeHoursLong) {
    using namespace calendar_event_day_test;
    const auto la = zone("America/Los_Angeles");
    const auto interval =
        CalendarEventDay::dayInterval(event(1'710'057'600'000 + 10 * hourMs, false), la, 0);
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->startMs, 1'710'057'600'000);
    EXPECT_EQ(interval->endMs - interval->startMs, 23 * hourMs);
    for (std::int64_t at :
         {1'710'057'600'000LL, 1'710'057'600'000LL + 2 * hourMs, 1'710'140'400'000LL - 1}) {
        EXPECT_EQ(CalendarEventDay::nextDayStartMs(at, "America/Los_Angeles"), 1'710'140'400'000)
            << at;
    }
    // A timed event is placed by its local start: 03:00 UTC on 10 March is 9 March there.
    EXPECT_EQ(CalendarEventDay::dayStart(march10Utc + 3 * hourMs, false, la),
              1'710'057'600'000 - dayMs);
}

TEST(CalendarEventDay, AnEventWithoutAStartLiesOnTheFallbackDay) {
    using namespace calendar_event_day_test;
    const auto tokyo = zone("Asia/Tokyo");
    const std::int64_t fallback = march10Utc + 5 * hourMs;  // 14:00 in Tokyo
    EXPECT_EQ(CalendarEventDay::dayStart(event(std::nullopt, true), tokyo, fallback),
              march10Utc - 9 * hourMs);
}

TEST(CalendarEventDay, AllDaySpansCountTheExclusiveEndOut) {
    using namespace calendar_event_day_test;
    const auto la = zone("America/Los_Angeles");
    const std::int64_t march10 = 1'710'057'600'000;
    const std::int64_t march11 = 1'710'140'400'000;
    struct Case {
        std::optional<std::int64_t> endMs;
        std::int64_t lastDay;
    };
    const Case cases[] = {
        {march10Utc + 2 * dayMs, march11}, {march10Utc + dayMs, march10},
        {std::nullopt, march10},           {march10Utc, march10},
        {march10Utc - dayMs, march10},
    };
    for (const auto& c : cases) {
        const auto span = CalendarEventDay::allDaySpan(march10Utc, c.endMs, la);
        EXPECT_EQ(span.firstMs, march10);
        EXPECT_EQ(span.lastMs, c.lastDay) << c.endMs.value_or(-1);
        EXPECT_EQ(CalendarEventDay::allDaySpanMs(march10Utc, c.endMs, "America/Los_Angeles"), span);
    }
}

TEST(CalendarEventDay, DayCountsAndStorageDays) {
    using namespace calendar_event_day_test;
    const std::int64_t lateOnTenth = march10Utc + 23 * hourMs;
    EXPECT_EQ(CalendarEventDay::dayCount(lateOnTenth, lateOnTenth + 2 * hourMs, "UTC"), 1);
    EXPECT_EQ(CalendarEventDay::dayCount(lateOnTenth + 3 * dayMs, lateOnTenth, "UTC"), -3);
    // Across the 23-hour day, still one day per day.
    EXPECT_EQ(
        CalendarEventDay::dayCount(1'710'057'600'000, 1'710'140'400'000, "America/Los_Angeles"), 1);
    EXPECT_EQ(CalendarEventDay::storageDayAfter(march10Utc), march10Utc + dayMs);
    EXPECT_EQ(CalendarEventDay::storageDay(march10Utc, -3), march10Utc - 3 * dayMs);
}
