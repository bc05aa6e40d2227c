#pragma once

// The vocabulary of times of day (minutes after midnight, 0 to 1439) shared by the time select and
// the month-grid panel's time row: the half of the day, the minute marks of the time row, the
// quarter-hour grid of the time list with its forward order, and the wording of a minute and of
// the span between two minutes.

#include <optional>
#include <string>
#include <vector>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

enum class DayHalf { ante, post };

// 0, 5, ..., 55, with `minute` in its place when it is not a multiple of 5 (and within 0-59).
std::vector<int> minuteMarks(int minute);

struct TimeOfDayOptions {
    TimeOfDayOptions() = delete;
    static constexpr int step = 15;          // minutes
    static constexpr int dayMinutes = 1440;  // minutes

    // Every quarter hour, plus `minute` in its place when it is off the grid (96 or 97 values).
    static std::vector<int> minutes(int including);
    static std::vector<int> minutes(int forwardFrom, int including);
    // Forward from `start`: after it first, wrapping past midnight, `start` itself last.
    static bool precedes(int a, int b, int forwardFrom);
    // The locale's clock text of the minute on the reference day; empty when it cannot be built.
    static std::string clockLabel(int minuteOfDay, const LocalizedCalendar& calendar);
    // The span forward from `from` to `to` in words; none when they are equal.
    static std::optional<std::string> durationLabel(int from, int to);
};

}  // namespace TembraDesignSystem
