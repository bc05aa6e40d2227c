#include "TembraCore/Calendar/EventRecordingAffordance.h"

#include "TembraCore/Calendar/CalendarEventDay.h"

namespace TembraCore::EventRecordingAffordance {

bool endsTodayOrLater(std::optional<std::int64_t> endsAtMs, bool isAllDay, std::int64_t nowMs,
                      const GregorianCalendar& calendar) {
    if (!endsAtMs)
        return true;
    const std::int64_t today = CalendarEventDay::dayStart(nowMs, false, calendar);
    if (!isAllDay)
        return *endsAtMs >= today;
    // The stored end is the midnight after the last date.
    return CalendarEventDay::dayStart(*endsAtMs - 1, true, calendar) >= today;
}

bool isUpcoming(std::optional<std::int64_t> startsAtMs, bool isAllDay, std::int64_t nowMs) {
    return startsAtMs && !isAllDay && nowMs < *startsAtMs;
}

}  // namespace TembraCore::EventRecordingAffordance
