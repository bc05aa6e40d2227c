#include "TembraCore/Notifications/DayRollover.h"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace TembraCore {

std::optional<std::int64_t> DayRollover::nextDayBoundary(std::int64_t afterMs,
                                                         const GregorianCalendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneId())));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    icu::GregorianCalendar wallClock(zone.release(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Proleptic Gregorian, as every other day computation here.
    wallClock.setGregorianChange(-1e300, status);
    wallClock.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    wallClock.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    wallClock.setTime(static_cast<UDate>(afterMs), status);
    const auto year = wallClock.get(UCAL_EXTENDED_YEAR, status);
    const auto month = wallClock.get(UCAL_MONTH, status);
    const auto day = wallClock.get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    wallClock.clear();
    wallClock.set(UCAL_EXTENDED_YEAR, year);
    wallClock.set(UCAL_MONTH, month);
    // The calendar is lenient: the day after the last of a month is the first of the next.
    wallClock.set(UCAL_DATE, day + 1);
    wallClock.set(UCAL_HOUR_OF_DAY, 0);
    wallClock.set(UCAL_MINUTE, 0);
    wallClock.set(UCAL_SECOND, 0);
    wallClock.set(UCAL_MILLISECOND, 0);
    const UDate boundary = wallClock.getTime(status);
    if (U_FAILURE(status) || boundary <= static_cast<UDate>(afterMs))
        return std::nullopt;
    return static_cast<std::int64_t>(boundary);
}

}  // namespace TembraCore
