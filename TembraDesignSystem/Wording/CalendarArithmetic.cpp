#include "TembraDesignSystem/Wording/CalendarArithmetic.h"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace TembraDesignSystem::CalendarArithmetic {

namespace calendar_arithmetic_detail {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const LocalizedCalendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = calendar.localeId.value_or(UserLocale::identifier());
    auto made = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneId())),
        icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Proleptic, as the calendar value is.
    made->setGregorianChange(-std::numeric_limits<double>::max(), status);
    made->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return made;
}

std::optional<std::int64_t> instantOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const double millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::floor(millis));
}

bool setWallTime(icu::Calendar& calendar, int hour, int minute) {
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, minute);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    return true;
}

}  // namespace calendar_arithmetic_detail

using namespace calendar_arithmetic_detail;

std::optional<WallFields> fields(const LocalizedCalendar& calendar, std::int64_t instantMs) {
    auto made = makeCalendar(calendar);
    if (!made) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    made->setTime(static_cast<UDate>(instantMs), status);
    WallFields out;
    out.year = made->get(UCAL_EXTENDED_YEAR, status);
    out.month = made->get(UCAL_MONTH, status) + 1;
    out.day = made->get(UCAL_DATE, status);
    out.hour = made->get(UCAL_HOUR_OF_DAY, status);
    out.minute = made->get(UCAL_MINUTE, status);
    out.second = made->get(UCAL_SECOND, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return out;
}

std::optional<int> dayDifference(const LocalizedCalendar& calendar, std::int64_t fromMs,
                                 std::int64_t toMs) {
    const auto from = calendar.calendar.startOfDay(fromMs);
    const auto to = calendar.calendar.startOfDay(toMs);
    auto made = makeCalendar(calendar);
    if (!from || !to || !made) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    made->setTime(static_cast<UDate>(*from), status);
    const int days = made->fieldDifference(static_cast<UDate>(*to), UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return days;
}

std::optional<std::int64_t> wallTime(const LocalizedCalendar& calendar, std::int64_t dayMs,
                                     int hour, int minute) {
    auto made = makeCalendar(calendar);
    if (!made) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    made->setTime(static_cast<UDate>(dayMs), status);
    // Fix the date fields before the time is replaced, so the day stays the one asked for.
    const int year = made->get(UCAL_EXTENDED_YEAR, status);
    const int month = made->get(UCAL_MONTH, status);
    const int day = made->get(UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    made->clear();
    made->set(UCAL_EXTENDED_YEAR, year);
    made->set(UCAL_MONTH, month);
    made->set(UCAL_DATE, day);
    setWallTime(*made, hour, minute);
    return instantOf(*made);
}

std::optional<std::int64_t> wallDate(const LocalizedCalendar& calendar, int year, int month,
                                     int day, int hour, int minute) {
    auto made = makeCalendar(calendar);
    if (!made || !TembraCore::GregorianCalendar::isValidDate(year, month, day) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    made->clear();
    made->set(UCAL_EXTENDED_YEAR, year);
    made->set(UCAL_MONTH, month - 1);
    made->set(UCAL_DATE, day);
    setWallTime(*made, hour, minute);
    return instantOf(*made);
}

std::optional<std::int64_t> nextWallMinute(const LocalizedCalendar& calendar,
                                           std::int64_t instantMs,
                                           std::initializer_list<int> minutes) {
    auto made = makeCalendar(calendar);
    if (!made) {
        return std::nullopt;
    }
    constexpr std::int64_t minuteMs = 60'000;
    // The first whole minute after the instant (floor division for instants before 1970).
    std::int64_t candidate = instantMs / minuteMs * minuteMs;
    if (candidate > instantMs) {
        candidate -= minuteMs;
    }
    candidate += minuteMs;
    // Walking whole minutes meets every wall minute, whatever offsets and clock changes the zone
    // has; a day of them is more than any search needs.
    for (int step = 0; step < 24 * 60 + 60; ++step, candidate += minuteMs) {
        UErrorCode status = U_ZERO_ERROR;
        made->setTime(static_cast<UDate>(candidate), status);
        const int minute = made->get(UCAL_MINUTE, status);
        const int second = made->get(UCAL_SECOND, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        for (const int wanted : minutes) {
            if (minute == wanted && second == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> weekBounds(const LocalizedCalendar& calendar,
                                                                std::int64_t instantMs) {
    auto made = makeCalendar(calendar);
    const auto dayStart = calendar.calendar.startOfDay(instantMs);
    if (!made || !dayStart) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    made->setTime(static_cast<UDate>(*dayStart), status);
    const int weekday = made->get(UCAL_DAY_OF_WEEK, status);
    const int first = made->getFirstDayOfWeek(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const int back = (weekday - first + 7) % 7;
    const auto start = calendar.calendar.addingDays(*dayStart, -back);
    if (!start) {
        return std::nullopt;
    }
    const auto startOfFirst = calendar.calendar.startOfDay(*start);
    const auto next = startOfFirst ? calendar.calendar.addingDays(*startOfFirst, 7) : std::nullopt;
    const auto end = next ? calendar.calendar.startOfDay(*next) : std::nullopt;
    if (!startOfFirst || !end) {
        return std::nullopt;
    }
    return std::make_pair(*startOfFirst, *end);
}

}  // namespace TembraDesignSystem::CalendarArithmetic
