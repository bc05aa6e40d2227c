#include "TembraDesignSystem/Pickers/PickerPanelCalendar.h"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

namespace picker_panel_calendar_detail {

std::unique_ptr<icu::GregorianCalendar> make(const std::string& zoneId) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)), icu::Locale::getRoot(),
        status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    calendar->setFirstDayOfWeek(UCAL_SUNDAY);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::optional<std::int64_t> instantOf(icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const double millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::floor(millis));
}

std::optional<std::int64_t> adding(const std::string& zoneId, std::int64_t instantMs,
                                   UCalendarDateFields field, int amount) {
    auto calendar = make(zoneId);
    if (!calendar) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(static_cast<UDate>(instantMs), status);
    calendar->add(field, amount, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return instantOf(*calendar);
}

}  // namespace picker_panel_calendar_detail

std::optional<PickerPanelCalendar> PickerPanelCalendar::inTimeZone(const std::string& zoneId) {
    if (!TembraCore::GregorianCalendar::inTimeZone(zoneId)) {
        return std::nullopt;
    }
    return PickerPanelCalendar(zoneId);
}

std::optional<PickerPanelCalendar::Parts> PickerPanelCalendar::parts(std::int64_t instantMs) const {
    auto calendar = picker_panel_calendar_detail::make(zoneId_);
    if (!calendar) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(static_cast<UDate>(instantMs), status);
    Parts out;
    out.year = calendar->get(UCAL_EXTENDED_YEAR, status);
    out.month = calendar->get(UCAL_MONTH, status) + 1;
    out.day = calendar->get(UCAL_DATE, status);
    out.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    out.minute = calendar->get(UCAL_MINUTE, status);
    out.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::int64_t> PickerPanelCalendar::instant(int year, int month, int day, int hour,
                                                         int minute) const {
    if (!TembraCore::GregorianCalendar::isValidDate(year, month, day) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59) {
        return std::nullopt;
    }
    auto calendar = picker_panel_calendar_detail::make(zoneId_);
    if (!calendar) {
        return std::nullopt;
    }
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    return picker_panel_calendar_detail::instantOf(*calendar);
}

std::optional<std::int64_t> PickerPanelCalendar::addingMonths(std::int64_t instantMs,
                                                              int months) const {
    return picker_panel_calendar_detail::adding(zoneId_, instantMs, UCAL_MONTH, months);
}

std::optional<std::int64_t> PickerPanelCalendar::addingDays(std::int64_t instantMs,
                                                            int days) const {
    return picker_panel_calendar_detail::adding(zoneId_, instantMs, UCAL_DATE, days);
}

std::int64_t PickerPanelCalendar::monthStart(std::int64_t instantMs) const {
    const auto p = parts(instantMs);
    if (!p) {
        return instantMs;
    }
    return instant(p->year, p->month, 1, 0, 0).value_or(instantMs);
}

std::optional<int> PickerPanelCalendar::daysInMonth(int year, int month) const {
    if (month < 1 || month > 12) {
        return std::nullopt;
    }
    int days = 28;
    while (days < 31 && TembraCore::GregorianCalendar::isValidDate(year, month, days + 1)) {
        ++days;
    }
    return days;
}

std::vector<std::string> PickerPanelCalendar::weekdaySymbols() {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(UserLocale::identifier().c_str()), status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE,
                                                          icu::DateFormatSymbols::NARROW);
    std::vector<std::string> out;
    // ICU's list is indexed by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7); entry 0 is empty.
    for (int32_t i = UCAL_SUNDAY; U_SUCCESS(status) && names != nullptr && i < count && i <= 7;
         ++i) {
        std::string text;
        names[i].toUTF8String(text);
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace TembraDesignSystem
