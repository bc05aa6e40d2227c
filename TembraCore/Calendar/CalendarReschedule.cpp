#include "TembraCore/Calendar/CalendarReschedule.h"

#include <chrono>

#include "TembraCore/Calendar/CalendarEditModel.h"
#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {

namespace calendar_reschedule_detail {

constexpr std::int64_t dayMs = 86'400'000;
constexpr std::int64_t hourMs = 3'600'000;

std::int64_t wallClockMs() {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now())
        .time_since_epoch()
        .count();
}

}  // namespace calendar_reschedule_detail

CalendarReschedule::Times CalendarReschedule::moved(std::int64_t startMs, std::int64_t endMs,
                                                    std::int64_t targetDayMs, int minuteOfDay,
                                                    bool isAllDay,
                                                    const GregorianCalendar& calendar) {
    using namespace calendar_reschedule_detail;
    if (isAllDay) {
        const std::int64_t localDate = CalendarEventDay::allDayLocalDate(startMs, calendar);
        const std::int64_t firstDay = calendar.startOfDay(localDate).value_or(localDate);
        const std::int64_t days = calendar.daysBetween(firstDay, targetDayMs).value_or(0);
        return {startMs + days * dayMs, endMs + days * dayMs};
    }
    const std::int64_t duration = endMs - startMs;
    std::int64_t start = targetDayMs;
    if (const auto day = calendar.date(targetDayMs))
        start = calendar.instant(*day, minuteOfDay / 60, minuteOfDay % 60).value_or(targetDayMs);
    return {start, start + duration};
}

CalendarEventEdit CalendarEventEdit::rescheduling(
    const CalendarEvent& event, std::int64_t startsAtMs, std::optional<std::int64_t> endsAtMs,
    const std::string& timeZoneIdentifier, CalendarEditScope scope, AttendeeNotification notify,
    ReminderDraft reminders, std::optional<std::int64_t> nowMs) {
    using namespace calendar_reschedule_detail;
    std::int64_t previousStart =
        event.startsAtMs ? *event.startsAtMs : nowMs.value_or(wallClockMs());
    std::int64_t previousEnd = event.endsAtMs.value_or(previousStart + hourMs);
    std::int64_t newStart = startsAtMs;
    std::int64_t newEnd = endsAtMs.value_or(startsAtMs + hourMs);
    if (event.isAllDay) {
        const auto next = CalendarEventDay::allDaySpanMs(newStart, newEnd, timeZoneIdentifier);
        const auto previous =
            CalendarEventDay::allDaySpanMs(previousStart, previousEnd, timeZoneIdentifier);
        newStart = next.firstMs;
        newEnd = next.lastMs;
        previousStart = previous.firstMs;
        previousEnd = previous.lastMs;
    }

    CalendarEventDraft draft;
    draft.title = event.title.value_or("");
    draft.startsAtMs = newStart;
    draft.endsAtMs = newEnd;
    draft.isAllDay = event.isAllDay;
    draft.timeZoneIdentifier =
        !event.isAllDay && event.timezone ? *event.timezone : timeZoneIdentifier;
    draft.attendees = AttendeeListIntent::untouched();
    draft.location = event.location;
    draft.notes = event.description;
    draft.reminders = std::move(reminders);

    CalendarEventEdit edit;
    edit.eventId = event.sourceEventId.value_or("");
    edit.originalStartsAtMs = previousStart;
    edit.originalEndsAtMs = previousEnd;
    edit.draft = std::move(draft);
    edit.scope = scope;
    edit.notify = notify;
    return edit;
}

}  // namespace TembraCore
