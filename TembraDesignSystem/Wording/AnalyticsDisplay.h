#pragma once

// The day, countdown, duration and hour labels of the insights and home screens, and the day and
// week bounds they count within.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct AnalyticsDisplay {
    AnalyticsDisplay() = delete;
    // Today, tomorrow, yesterday, a weekday within six days, else the month and day; "—" without
    // an instant.
    static std::string relativeDay(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                   const LocalizedCalendar& calendar);
    // A time ahead: the now text, minutes and hours within a day, "in 3 days" within two weeks,
    // else the relative day; empty without an instant.
    static std::string countdown(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                 const LocalizedCalendar& calendar);
    // A time behind: minutes ago on the same day, else the relative day; "—" without an instant.
    static std::string sinceText(std::optional<std::int64_t> ms, std::int64_t nowMs,
                                 const LocalizedCalendar& calendar);
    // The start of the day and the start of the next day.
    static std::pair<std::int64_t, std::int64_t> dayBoundsMs(std::int64_t dateMs,
                                                             const LocalizedCalendar& calendar);
    // The start of the week and the start of the next week.
    static std::pair<std::int64_t, std::int64_t> weekBoundsMs(std::int64_t dateMs,
                                                              const LocalizedCalendar& calendar);
    static std::string durationText(std::int64_t seconds);
    // Hours to one decimal, "%.1f".
    static std::string hoursDecimal(std::int64_t seconds);
    // "2 hr", "2.5 hr".
    static std::string hoursLabel(double hours);
};

}  // namespace TembraDesignSystem
