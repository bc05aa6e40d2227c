#pragma once

#include <cstdint>
#include <optional>

#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore {

// The day boundary the day-rollover timer waits for.
struct DayRollover {
    // The start of the next local day after `afterMs` (ms since 1970 UTC) in the calendar's time
    // zone: the local date plus one day at 00:00. A midnight skipped by a clock change gives the
    // first instant after the gap; a midnight that occurs twice gives the earlier one. Nothing
    // when the calendar cannot tell.
    static std::optional<std::int64_t> nextDayBoundary(std::int64_t afterMs,
                                                       const GregorianCalendar& calendar);
};

}  // namespace TembraCore
