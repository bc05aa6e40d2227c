#pragma once

#include <cstdint>

#include "TembraCore/Calendar/GregorianCalendar.h"

// Where a dragged or keyed event lands. Pure; the edit for the source is
// `CalendarEventEdit::rescheduling`.
namespace TembraCore::CalendarReschedule {

struct Times {
    std::int64_t startsAtMs = 0;
    std::int64_t endsAtMs = 0;

    bool operator==(const Times&) const = default;
};

// An all-day event (storage form in and out) moves by the whole days from its date to the target
// day in the display calendar, in plain 24-hour steps, since stored values are UTC midnights. A
// timed event starts at `minuteOfDay` on the target day (a skipped wall time moves to the next
// existing one, a repeated one takes the first) and keeps its length; a minute the day cannot
// have leaves it at the target instant itself. `targetDayMs`: an instant of the target day,
// normally its start.
Times moved(std::int64_t startMs, std::int64_t endMs, std::int64_t targetDayMs, int minuteOfDay,
            bool isAllDay, const GregorianCalendar& calendar);

}  // namespace TembraCore::CalendarReschedule
