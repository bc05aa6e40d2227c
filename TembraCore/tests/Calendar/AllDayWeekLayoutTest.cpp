#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/AllDayWeekLayout.h"

namespace all_day_week_layout_test {

using namespace TembraCore;

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t mondayUtc = 1'709'510'400'000;  // 2024-03-04 00:00 UTC

// Stored all-day values: UTC midnight of the date, `days` after the week's Monday.
FederatedEvent allDay(std::string id, int firstDay, std::optional<int> endDay) {
    CalendarEvent e(std::move(id), "Away");
    e.isAllDay = true;
    e.startsAtMs = mondayUtc + firstDay * dayMs;
    if (endDay)
        e.endsAtMs = mondayUtc + *endDay * dayMs;
    return FederatedEvent{e, "sub", EventHue::rose, true, std::nullopt};
}

// The week 4 to 10 March 2024 as shown in Los Angeles; its Sunday is the 23-hour day.
struct Week {
    GregorianCalendar calendar = *GregorianCalendar::inTimeZone("America/Los_Angeles");
    std::vector<std::int64_t> days;
    Week() {
        std::int64_t day = *calendar.startOfDay(mondayUtc + 12 * 3'600'000);
        for (int i = 0; i < 7; ++i) {
            days.push_back(day);
            day = *calendar.addingDays(day, 1);
        }
    }
    std::vector<AllDayWeekLayout::Placement> layout(const std::vector<FederatedEvent>& events) {
        return AllDayWeekLayout::layout(events, days, calendar);
    }
};

}  // namespace all_day_week_layout_test

TEST(AllDayWeekLayout, CutsBarsAtTheWeekEdges) {
    using namespace all_day_week_layout_test;
    Week week;
    using P = AllDayWeekLayout::Placement;
    const auto third = allDay("third", 2, 3);
    const auto noEnd = allDay("no-end", 4, std::nullopt);
    const auto endAtStart = allDay("end-at-start", 5, 5);
    const auto before = allDay("before", -1, 2);
    const auto after = allDay("after", 5, 9);  // Saturday to next Monday
    const auto lastDay = allDay("sunday", 6, 7);
    const auto endsAtWeekStart = allDay("gone", -2, 0);
    const auto nextWeek = allDay("next", 7, 8);
    auto timed = allDay("timed", 1, 2);
    timed.event.isAllDay = false;

    EXPECT_EQ(week.layout({third}), (std::vector<P>{{third, 2, 1, 0}}));
    EXPECT_EQ(week.layout({noEnd, endAtStart}),
              (std::vector<P>{{noEnd, 4, 1, 0}, {endAtStart, 5, 1, 0}}));
    EXPECT_EQ(week.layout({before, after, lastDay, endsAtWeekStart, nextWeek, timed}),
              (std::vector<P>{{before, 0, 2, 0}, {after, 5, 2, 0}, {lastDay, 6, 1, 1}}));
}

TEST(AllDayWeekLayout, AssignsTheLowestFreeRow) {
    using namespace all_day_week_layout_test;
    Week week;
    using P = AllDayWeekLayout::Placement;
    const auto shortOne = allDay("b-short", 0, 2);  // Monday and Tuesday
    const auto longOne = allDay("a-long", 0, 5);    // Monday to Friday
    const auto wednesday = allDay("c-wed", 2, 3);
    EXPECT_EQ(week.layout({shortOne, longOne, wednesday}),
              (std::vector<P>{{longOne, 0, 5, 0}, {shortOne, 0, 2, 1}, {wednesday, 2, 1, 1}}));

    const auto first = allDay("a", 0, 2);
    const auto second = allDay("b", 0, 5);
    EXPECT_EQ(week.layout({second, first, wednesday}),
              (std::vector<P>{{first, 0, 2, 0}, {second, 0, 5, 1}, {wednesday, 2, 1, 0}}));
}

TEST(AllDayWeekLayout, OnlyAWeekOfSevenDaysIsLaidOut) {
    using namespace all_day_week_layout_test;
    Week week;
    const auto event = allDay("x", 1, 2);
    for (std::size_t count : {6u, 8u}) {
        auto days = week.days;
        days.resize(count, days.back());
        EXPECT_TRUE(AllDayWeekLayout::layout({event}, days, week.calendar).empty()) << count;
    }
}
