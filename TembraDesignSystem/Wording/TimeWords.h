#pragma once

// Clock times and time ranges in five clock and four range styles. A clock time splits into its
// digits and its day-period marker (AM, PM) by where the locale's clock puts the marker; clock
// texts carry plain spaces only and ranges the en dash.

#include <cstdint>
#include <optional>
#include <string>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct TimeWords {
    TimeWords() = delete;
    enum class ClockStyle { standard, bare, meridiemOnly, hour, compact };
    enum class RangeStyle { full, tight, spaced, bare };
    // Where the day-period marker stands; `none` is a 24-hour clock.
    enum class Placement { suffix, prefix, none };
    struct Parts {
        std::string whole;     // the localized clock time
        std::string digits;    // without the marker
        std::string meridiem;  // empty without a marker
        Placement placement = Placement::none;
        friend bool operator==(const Parts&, const Parts&) = default;
    };

    static Parts parts(std::int64_t instantMs, const LocalizedCalendar& calendar,
                       const std::string& localeId, bool hourOnly);
    static std::string clock(std::int64_t instantMs, const LocalizedCalendar& calendar,
                             ClockStyle style, const std::string& localeId);
    static std::string clock(std::int64_t instantMs, const LocalizedCalendar& calendar,
                             ClockStyle style);
    static std::string range(std::int64_t startMs, std::optional<std::int64_t> endMs,
                             const LocalizedCalendar& calendar, RangeStyle style,
                             const std::string& localeId);
    static std::string range(std::int64_t startMs, std::optional<std::int64_t> endMs,
                             const LocalizedCalendar& calendar, RangeStyle style);
    // 1 January 2001 at that time of day in the calendar, for times kept as minutes after
    // midnight; nothing outside 0 to 1439.
    static std::optional<std::int64_t> referenceMs(int minuteOfDay,
                                                   const LocalizedCalendar& calendar);
};

// The clock of meeting rows and headers in the display calendar; empty without an instant. Main
// actor.
std::string meetingClockText(std::optional<std::int64_t> instantMs);
// "2:05 PM – 3:30 PM", or the start alone; empty without a start. Main actor.
std::string meetingTimeRangeText(std::optional<std::int64_t> startMs,
                                 std::optional<std::int64_t> endMs);
// An event's clock range as `meetingTimeRangeText` words it; none without a start or for an
// all-day event. Main actor.
std::optional<std::string> eventTimeRangeText(std::optional<std::int64_t> startMs,
                                              std::optional<std::int64_t> endMs, bool isAllDay);

}  // namespace TembraDesignSystem
