#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarDayViewModel.h"

namespace calendar_day_view_model_test {

using namespace TembraCore;

FederatedEvent item(std::string id, std::optional<std::int64_t> start,
                    std::optional<std::int64_t> end, bool allDay) {
    CalendarEvent e(std::move(id), "Event");
    e.startsAtMs = start;
    e.endsAtMs = end;
    e.isAllDay = allDay;
    return FederatedEvent{e, "sub", EventHue::teal, false, std::nullopt};
}

}  // namespace calendar_day_view_model_test

TEST(CalendarDayViewModel, AnEmptyDayGivesAnEmptyPartition) {
    EXPECT_EQ(TembraCore::CalendarDayViewModel::partition({}),
              TembraCore::CalendarDayViewModel::Partition{});
}

TEST(CalendarDayViewModel, OrdersAllDayEventsStablyAndLaysOutTimedOnes) {
    using namespace calendar_day_view_model_test;
    const auto three = item("three", 3, 4, true);
    const auto one = item("one", 1, 2, true);
    const auto none = item("none", std::nullopt, std::nullopt, true);
    const auto alsoThree = item("also-three", 3, 9, true);
    const auto long9 = item("long", 9, 20, false);
    const auto instant = item("instant", 10, std::nullopt, false);
    const auto startless = item("startless", std::nullopt, 12, false);
    const auto partition =
        CalendarDayViewModel::partition({three, long9, one, startless, none, instant, alsoThree});

    EXPECT_EQ(partition.allDay, (std::vector<FederatedEvent>{none, one, three, alsoThree}));
    EXPECT_EQ(partition.timed, (std::vector<LaidOutEvent>{{long9, 0, 2}, {instant, 1, 2}}));
}

TEST(CalendarDayViewModel, TheFirstOfTwoEventsSharingAnIdStandsForBoth) {
    using namespace calendar_day_view_model_test;
    const auto first = item("same", 10, 11, false);
    const auto second = item("same", 12, 13, false);
    const auto partition = CalendarDayViewModel::partition({first, second});
    EXPECT_EQ(partition.timed, (std::vector<LaidOutEvent>{{first, 0, 1}, {first, 0, 1}}));
}
