#include "TembraDesignSystem/Wording/AnalyticsDisplay.h"

#include <cmath>
#include <cstdio>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/CalendarArithmetic.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DurationWords.h"

namespace TembraDesignSystem {

namespace analytics_display_detail {

constexpr const char* emDash = "\u2014";

std::string printed(const char* pattern, double value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, value);
    // A value too long for the buffer (no real count of hours is) is cut, never overrun.
    return length < 0 ? std::string() : std::string(buffer);
}

}  // namespace analytics_display_detail

using namespace analytics_display_detail;

std::string AnalyticsDisplay::relativeDay(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                          const LocalizedCalendar& calendar) {
    if (!ms) {
        return emDash;
    }
    return RelativeDayClause::text(*ms, nowMs, calendar, RelativeDayClause::Words::standard(),
                                   RelativeDayClause::Reach::sixDays, DateWords::Form::longForm,
                                   RelativeDayClause::Absolute::absoluteDay);
}

std::string AnalyticsDisplay::countdown(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                        const LocalizedCalendar& calendar) {
    if (!ms) {
        return {};
    }
    const double seconds = static_cast<double>(*ms) / 1000.0 - static_cast<double>(nowMs) / 1000.0;
    if (seconds <= 0) {
        return RelativeInterval::nowText();
    }
    const std::int64_t minutes = RelativeInterval::minutesUntil(*ms, nowMs);
    if (minutes <= 1439) {
        return RelativeInterval::futureWords(minutes);
    }
    const int days = CalendarArithmetic::dayDifference(calendar, nowMs, *ms).value_or(0);
    if (days > 14) {
        return relativeDay(ms, nowMs, calendar);
    }
    return Strings::localized(
        {days == 1 ? "time.countdown.days.one %lld" : "time.countdown.days %lld",
         {std::to_string(days)}});
}

std::string AnalyticsDisplay::sinceText(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                        const LocalizedCalendar& calendar) {
    if (!ms) {
        return emDash;
    }
    if (CalendarArithmetic::dayDifference(calendar, *ms, nowMs) == 0) {
        const double seconds =
            static_cast<double>(nowMs) / 1000.0 - static_cast<double>(*ms) / 1000.0;
        return RelativeInterval::pastWords(static_cast<std::int64_t>(std::trunc(seconds / 60.0)));
    }
    return relativeDay(ms, nowMs, calendar);
}

std::pair<std::int64_t, std::int64_t> AnalyticsDisplay::dayBoundsMs(
    std::int64_t dateMs, const LocalizedCalendar& calendar) {
    const std::int64_t start = calendar.calendar.startOfDay(dateMs).value_or(dateMs);
    const auto next = calendar.calendar.addingDays(start, 1);
    return {start, next.value_or(start)};
}

std::pair<std::int64_t, std::int64_t> AnalyticsDisplay::weekBoundsMs(
    std::int64_t dateMs, const LocalizedCalendar& calendar) {
    return CalendarArithmetic::weekBounds(calendar, dateMs)
        .value_or(std::make_pair(dateMs, dateMs));
}

std::string AnalyticsDisplay::durationText(std::int64_t seconds) {
    if (seconds <= 0) {
        return DurationWords::minutes(0);
    }
    return DurationWords::roundedMinutes(seconds);
}

std::string AnalyticsDisplay::hoursDecimal(std::int64_t seconds) {
    return printed("%.1f", static_cast<double>(seconds) / 3600.0);
}

std::string AnalyticsDisplay::hoursLabel(double hours) {
    // A count that is no number reads as none rather than as "nan hr".
    // Adding 0 turns a negative zero into zero, which prints without a sign.
    const double tenths = (std::isfinite(hours) ? std::round(hours * 10) / 10 : 0) + 0.0;
    const bool whole = std::isfinite(tenths) && tenths == std::trunc(tenths);
    return Strings::localized({"time.hours.label %@", {printed(whole ? "%.0f" : "%.1f", tenths)}});
}

}  // namespace TembraDesignSystem
