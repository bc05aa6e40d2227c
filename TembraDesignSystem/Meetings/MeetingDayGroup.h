#pragma once

// One day section of the meetings list: the day's key, the words that head it and the meetings
// that start on it, in the order they came in.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct MeetingDayGroup {
    // The group of meetings without a start time: before every day.
    static constexpr std::int64_t undatedBucket = std::numeric_limits<std::int64_t>::max();

    std::int64_t bucket = 0;  // epoch ms at which the day begins in the display calendar
    std::string label;        // empty for the undated group
    std::vector<MeetingListItem> items;

    // Latest day first; labels are fixed when built (today, tomorrow, yesterday or the long
    // weekday date). In the display calendar, with `now` from the system clock. Main thread.
    static std::vector<MeetingDayGroup> groups(const std::vector<MeetingListItem>& items);
    static std::vector<MeetingDayGroup> groups(const std::vector<MeetingListItem>& items,
                                               std::int64_t nowMs,
                                               const LocalizedCalendar& calendar);
    static std::map<std::int64_t, std::vector<MeetingListItem>> dayBuckets(
        const std::vector<MeetingListItem>& items, const LocalizedCalendar& calendar);

    friend bool operator==(const MeetingDayGroup&, const MeetingDayGroup&) = default;
};

}  // namespace TembraDesignSystem
