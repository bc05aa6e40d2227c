#include "TembraCore/Calendar/CalendarEventDay.h"

#include <algorithm>

namespace TembraCore::CalendarEventDay {

namespace calendar_event_day_detail {

constexpr std::int64_t storageDayMs = 86'400'000;

// A fresh calendar in the zone; a zone ICU does not know counts as UTC.
GregorianCalendar calendarIn(const std::string& timeZoneId) {
    if (auto calendar = GregorianCalendar::inTimeZone(timeZoneId))
        return *calendar;
    return storageCalendar();
}

std::int64_t startOfDayOr(const GregorianCalendar& calendar, std::int64_t ms) {
    return calendar.startOfDay(ms).value_or(ms);
}

}  // namespace calendar_event_day_detail

const GregorianCalendar& storageCalendar() {
    static const GregorianCalendar calendar = [] {
        if (auto utc = GregorianCalendar::inTimeZone("UTC"))
            return *utc;
        return *GregorianCalendar::inTimeZone("GMT");
    }();
    return calendar;
}

std::int64_t allDayLocalDate(std::int64_t storedMs, const GregorianCalendar& calendar) {
    const auto date = storageCalendar().date(storedMs);
    if (!date)
        return storedMs;
    return calendar.instant(*date, 12).value_or(storedMs);
}

std::int64_t dayStart(std::int64_t ms, bool isAllDay, const GregorianCalendar& calendar) {
    const std::int64_t placed = isAllDay ? allDayLocalDate(ms, calendar) : ms;
    return calendar_event_day_detail::startOfDayOr(calendar, placed);
}

std::int64_t dayStart(const CalendarEvent& event, const GregorianCalendar& calendar,
                      std::int64_t fallbackMs) {
    if (!event.startsAtMs)
        return calendar_event_day_detail::startOfDayOr(calendar, fallbackMs);
    return dayStart(*event.startsAtMs, event.isAllDay, calendar);
}

std::optional<DayInterval> dayInterval(const CalendarEvent& event,
                                       const GregorianCalendar& calendar, std::int64_t fallbackMs) {
    const std::int64_t start = dayStart(event, calendar, fallbackMs);
    const auto end = calendar.addingDays(start, 1);
    if (!end)
        return std::nullopt;
    return DayInterval{start, *end};
}

std::int64_t allDayLastDay(std::int64_t startMs, std::optional<std::int64_t> endMs,
                           const GregorianCalendar& calendar) {
    const std::int64_t end = endMs.value_or(startMs);
    const std::int64_t lastInstant = std::max(end - 1, startMs);
    return calendar_event_day_detail::startOfDayOr(calendar,
                                                   allDayLocalDate(lastInstant, calendar));
}

DaySpan allDaySpan(std::int64_t startMs, std::optional<std::int64_t> endMs,
                   const GregorianCalendar& calendar) {
    const std::int64_t first =
        calendar_event_day_detail::startOfDayOr(calendar, allDayLocalDate(startMs, calendar));
    const std::int64_t last = allDayLastDay(startMs, endMs, calendar);
    return DaySpan{first, std::max(first, last)};
}

DaySpan allDaySpanMs(std::int64_t startMs, std::optional<std::int64_t> endMs,
                     const std::string& timeZoneId) {
    return allDaySpan(startMs, endMs, calendar_event_day_detail::calendarIn(timeZoneId));
}

std::int64_t allDayStorageMs(std::int64_t ms, const GregorianCalendar& calendar) {
    const auto date = calendar.date(ms);
    if (!date)
        return ms;
    return storageCalendar().instant(*date, 0).value_or(ms);
}

std::int64_t nextDayStartMs(std::int64_t afterMs, const std::string& timeZoneId) {
    const auto calendar = calendar_event_day_detail::calendarIn(timeZoneId);
    const auto start = calendar.startOfDay(afterMs);
    if (!start)
        return afterMs;
    return calendar.addingDays(*start, 1).value_or(afterMs);
}

int dayCount(std::int64_t fromMs, std::int64_t toMs, const std::string& timeZoneId) {
    return calendar_event_day_detail::calendarIn(timeZoneId).daysBetween(fromMs, toMs).value_or(0);
}

std::int64_t storageDayAfter(std::int64_t storedMs) {
    return storedMs + calendar_event_day_detail::storageDayMs;
}

std::int64_t storageDay(std::int64_t storedMs, std::int64_t addingDays) {
    return storedMs + addingDays * calendar_event_day_detail::storageDayMs;
}

}  // namespace TembraCore::CalendarEventDay
