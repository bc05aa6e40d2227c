#include "TembraCore/Calendar/GregorianCalendar.h"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace TembraCore {

namespace gregorian_calendar_detail {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& zoneId) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)), icu::Locale::getRoot(),
        status);
    if (U_FAILURE(status))
        return nullptr;
    // Proleptic, so day arithmetic never meets the Julian cut-over of 1582.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    // A skipped midnight starts the day at the first instant after the gap.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

std::optional<std::int64_t> instantOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const double millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    return static_cast<std::int64_t>(std::floor(millis));
}

void setInstant(icu::Calendar& calendar, std::int64_t instantMs, UErrorCode& status) {
    calendar.setTime(static_cast<UDate>(instantMs), status);
}

void clearTimeOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

}  // namespace gregorian_calendar_detail

std::optional<GregorianCalendar> GregorianCalendar::inTimeZone(const std::string& timeZoneId) {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneId)));
    icu::UnicodeString resolved;
    if (!zone || zone->getID(resolved) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return std::nullopt;
    return GregorianCalendar(timeZoneId);
}

GregorianCalendar GregorianCalendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return GregorianCalendar(text);
}

std::optional<std::int64_t> GregorianCalendar::startOfDay(std::int64_t instantMs) const {
    using namespace gregorian_calendar_detail;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setInstant(*calendar, instantMs, status);
    if (U_FAILURE(status))
        return std::nullopt;
    clearTimeOfDay(*calendar);
    return instantOf(*calendar);
}

std::optional<std::int64_t> GregorianCalendar::addingDays(std::int64_t instantMs, int days) const {
    using namespace gregorian_calendar_detail;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setInstant(*calendar, instantMs, status);
    calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantOf(*calendar);
}

std::optional<std::int64_t> GregorianCalendar::startOfDay(int year, int month, int day) const {
    using namespace gregorian_calendar_detail;
    if (!isValidDate(year, month, day))
        return std::nullopt;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    calendar->clear();
    // The extended year counts year 0 and earlier without eras.
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    clearTimeOfDay(*calendar);
    return instantOf(*calendar);
}

std::optional<GregorianCalendar::YearMonth> GregorianCalendar::yearMonth(
    std::int64_t instantMs) const {
    using namespace gregorian_calendar_detail;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setInstant(*calendar, instantMs, status);
    const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status) + 1;
    if (U_FAILURE(status))
        return std::nullopt;
    return YearMonth{year, month};
}

std::optional<GregorianCalendar::Date> GregorianCalendar::date(std::int64_t instantMs) const {
    using namespace gregorian_calendar_detail;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setInstant(*calendar, instantMs, status);
    const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status) + 1;
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date{year, month, day};
}

std::optional<std::int64_t> GregorianCalendar::instant(const Date& date, int hour,
                                                       int minute) const {
    using namespace gregorian_calendar_detail;
    if (!isValidDate(date.year, date.month, date.day) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return std::nullopt;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, date.year);
    calendar->set(UCAL_MONTH, date.month - 1);
    calendar->set(UCAL_DATE, date.day);
    clearTimeOfDay(*calendar);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    return instantOf(*calendar);
}

std::optional<int> GregorianCalendar::daysBetween(std::int64_t fromMs, std::int64_t toMs) const {
    using namespace gregorian_calendar_detail;
    const auto fromDay = startOfDay(fromMs);
    const auto toDay = startOfDay(toMs);
    if (!fromDay || !toDay)
        return std::nullopt;
    auto calendar = makeCalendar(timeZoneId_);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    setInstant(*calendar, *fromDay, status);
    const int days = calendar->fieldDifference(static_cast<UDate>(*toDay), UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return days;
}

bool GregorianCalendar::isValidDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : lengths[month - 1];
    return day <= length;
}

}  // namespace TembraCore
