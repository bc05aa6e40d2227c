#pragma once

// Which day an event falls on. Timed events sit on the local day of their start. All-day events
// are stored as the UTC midnight of their date (end exclusive) and are placed by carrying that
// year, month and day over to the displayed calendar, so they show on the same date in every
// zone. A day is a calendar day, not 24 hours.

#include <cstdint>
#include <optional>
#include <string>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore::CalendarEventDay {

// Half-open [startMs, endMs).
struct DayInterval {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool operator==(const DayInterval&) const = default;
};

// Closed range of day starts, first and last both included.
struct DaySpan {
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    bool operator==(const DaySpan&) const = default;
};

// The calendar stored all-day values are read in: Gregorian in "UTC".
const GregorianCalendar& storageCalendar();

// Noon of the stored value's year, month and day in `calendar` (noon still lies inside a day
// whose midnight is skipped); the input unchanged when the calendar cannot form it.
std::int64_t allDayLocalDate(std::int64_t storedMs, const GregorianCalendar& calendar);
std::int64_t dayStart(std::int64_t ms, bool isAllDay, const GregorianCalendar& calendar);
// An event without a start lies on the day of `fallbackMs`.
std::int64_t dayStart(const CalendarEvent& event, const GregorianCalendar& calendar,
                      std::int64_t fallbackMs);
std::optional<DayInterval> dayInterval(const CalendarEvent& event,
                                       const GregorianCalendar& calendar, std::int64_t fallbackMs);
// An absent end, or one not after the start, covers the start day alone.
DaySpan allDaySpan(std::int64_t startMs, std::optional<std::int64_t> endMs,
                   const GregorianCalendar& calendar);
std::int64_t allDayLastDay(std::int64_t startMs, std::optional<std::int64_t> endMs,
                           const GregorianCalendar& calendar);
DaySpan allDaySpanMs(std::int64_t startMs, std::optional<std::int64_t> endMs,
                     const std::string& timeZoneId);
// The UTC midnight of the instant's date in `calendar`: what an all-day event on it stores.
std::int64_t allDayStorageMs(std::int64_t ms, const GregorianCalendar& calendar);
std::int64_t nextDayStartMs(std::int64_t afterMs, const std::string& timeZoneId);
// Whole days from the day of `fromMs` to the day of `toMs`; 0 when the calendar cannot tell.
int dayCount(std::int64_t fromMs, std::int64_t toMs, const std::string& timeZoneId);
// Plain 24-hour steps: exact for stored values, since UTC keeps no daylight saving.
std::int64_t storageDayAfter(std::int64_t storedMs);
std::int64_t storageDay(std::int64_t storedMs, std::int64_t addingDays);

}  // namespace TembraCore::CalendarEventDay
