#include "TembraDesignSystem/Wording/ComposerDefaults.h"

#include <limits>

#include "TembraDesignSystem/Wording/CalendarArithmetic.h"

namespace TembraDesignSystem {

namespace composer_defaults_detail {

// Event times never come near the ends of the 64-bit range; where arithmetic would leave it, the
// result stops at the end instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

}  // namespace composer_defaults_detail

using namespace composer_defaults_detail;

std::int64_t ComposerDefaults::nextSlot(std::int64_t afterMs, const LocalizedCalendar& calendar) {
    return CalendarArithmetic::nextWallMinute(calendar, afterMs, {slotMinutes[0], slotMinutes[1]})
        .value_or(afterMs);
}

ComposerDefaults::Range ComposerDefaults::defaultRange(std::int64_t nowMs,
                                                       std::optional<std::int64_t> dayMs,
                                                       const LocalizedCalendar& calendar) {
    std::int64_t start = 0;
    if (!dayMs || CalendarArithmetic::dayDifference(calendar, nowMs, *dayMs) == 0) {
        start = nextSlot(nowMs, calendar);
    } else {
        start = CalendarArithmetic::wallTime(calendar, *dayMs, 12, 0).value_or(*dayMs);
    }
    return {start, saturatingAdd(start, defaultDurationMs)};
}

ComposerDefaults::Range ComposerDefaults::timedRange(std::int64_t allDayStartMs, std::int64_t endMs,
                                                     std::int64_t nowMs,
                                                     const LocalizedCalendar& calendar) {
    const std::int64_t firstDay =
        calendar.calendar.startOfDay(allDayStartMs).value_or(allDayStartMs);
    const std::int64_t lastDay = calendar.calendar.startOfDay(endMs).value_or(endMs);
    const Range base = defaultRange(nowMs, firstDay, calendar);
    const int days = CalendarArithmetic::dayDifference(calendar, firstDay, lastDay).value_or(0);
    if (days < 1) {
        return base;
    }
    const auto end = calendar.calendar.addingDays(base.endMs, days);
    if (!end) {
        return base;
    }
    return {base.startMs, *end};
}

bool ComposerDefaults::spansWholeDays(std::int64_t startMs, std::int64_t endMs,
                                      const LocalizedCalendar& calendar) {
    if (endMs < startMs) {
        return false;
    }
    return calendar.calendar.startOfDay(startMs) == startMs &&
           calendar.calendar.startOfDay(endMs) == endMs;
}

EventTimeRange EventTimeRange::moved(std::int64_t toStartMs) const {
    return {toStartMs, saturatingAdd(toStartMs, saturatingSubtract(endMs, startMs))};
}

EventTimeRange EventTimeRange::ending(std::int64_t atMs) const {
    if (atMs >= startMs) {
        return {startMs, atMs};
    }
    return {saturatingSubtract(atMs, saturatingSubtract(endMs, startMs)), atMs};
}

}  // namespace TembraDesignSystem
