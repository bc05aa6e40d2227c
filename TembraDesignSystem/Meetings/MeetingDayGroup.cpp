#include "TembraDesignSystem/Meetings/MeetingDayGroup.h"

#include "TembraCore/Database/UUIDv7.h"
#include "TembraDesignSystem/Wording/DateWords.h"

namespace TembraDesignSystem {

std::map<std::int64_t, std::vector<MeetingListItem>> MeetingDayGroup::dayBuckets(
    const std::vector<MeetingListItem>& items, const LocalizedCalendar& calendar) {
    std::map<std::int64_t, std::vector<MeetingListItem>> buckets;
    for (const auto& item : items) {
        std::int64_t bucket = undatedBucket;
        if (item.startMs) {
            // A day the calendar cannot place keeps the instant itself, a day of its own.
            bucket = calendar.calendar.startOfDay(*item.startMs).value_or(*item.startMs);
        }
        buckets[bucket].push_back(item);
    }
    return buckets;
}

std::vector<MeetingDayGroup> MeetingDayGroup::groups(const std::vector<MeetingListItem>& items) {
    return groups(items, TembraCore::UTCClock::nowMillis(), CachedCalendar::current());
}

std::vector<MeetingDayGroup> MeetingDayGroup::groups(const std::vector<MeetingListItem>& items,
                                                     std::int64_t nowMs,
                                                     const LocalizedCalendar& calendar) {
    auto buckets = dayBuckets(items, calendar);
    std::vector<MeetingDayGroup> result;
    result.reserve(buckets.size());
    const auto words = RelativeDayClause::Words::standard();
    for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) {
        std::string label;
        if (const auto start = it->second.front().startMs) {
            switch (RelativeDayClause::dayOffset(*start, nowMs, calendar)) {
                case 0:
                    label = words.today;
                    break;
                case 1:
                    label = words.tomorrow;
                    break;
                case -1:
                    label = words.yesterday;
                    break;
                default:
                    label = DateWords::longWeekdayDate(*start, nowMs, calendar);
            }
        }
        result.push_back({it->first, std::move(label), std::move(it->second)});
    }
    return result;
}

}  // namespace TembraDesignSystem
