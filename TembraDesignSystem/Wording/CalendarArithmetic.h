#pragma once

// The calendar questions the wording asks beyond the Gregorian calendar value's own: wall-clock
// fields of an instant, calendar-day differences, wall times on a day and week bounds, all in the
// calendar's zone (week starts in its locale's). Instants are epoch milliseconds.

#include <cstdint>
#include <optional>
#include <utility>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem::CalendarArithmetic {

struct WallFields {
    int year = 0;   // extended year: 0 is 1 BC
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
std::optional<WallFields> fields(const LocalizedCalendar& calendar, std::int64_t instantMs);

// Whole calendar days from the start of `fromMs`'s day to the start of `toMs`'s day (negative
// when earlier); nothing when the calendar cannot tell.
std::optional<int> dayDifference(const LocalizedCalendar& calendar, std::int64_t fromMs,
                                 std::int64_t toMs);

// The instant of the wall time on the day of `dayMs`; a wall time skipped by a clock change gives
// the next existing one, a repeated one its first occurrence.
std::optional<std::int64_t> wallTime(const LocalizedCalendar& calendar, std::int64_t dayMs,
                                     int hour, int minute);
// The instant of a wall date and time.
std::optional<std::int64_t> wallDate(const LocalizedCalendar& calendar, int year, int month,
                                     int day, int hour, int minute);

// The first instant strictly after `instantMs` whose wall clock shows a whole minute in `minutes`
// (each 0 to 59) and second 0; nothing within a day.
std::optional<std::int64_t> nextWallMinute(const LocalizedCalendar& calendar,
                                           std::int64_t instantMs,
                                           std::initializer_list<int> minutes);

// Start and end (the next week's start) of the week holding the instant; the first weekday is the
// calendar's locale's (the user's when it carries none).
std::optional<std::pair<std::int64_t, std::int64_t>> weekBounds(const LocalizedCalendar& calendar,
                                                                std::int64_t instantMs);

}  // namespace TembraDesignSystem::CalendarArithmetic
