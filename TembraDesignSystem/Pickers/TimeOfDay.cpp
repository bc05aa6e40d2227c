#include "TembraDesignSystem/Pickers/TimeOfDay.h"

#include <algorithm>

#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

std::vector<int> minuteMarks(int minute) {
    std::vector<int> marks;
    marks.reserve(13);
    for (int mark = 0; mark < 60; mark += 5) {
        marks.push_back(mark);
        if (minute > mark && minute < mark + 5) {
            marks.push_back(minute);
        }
    }
    return marks;
}

std::vector<int> TimeOfDayOptions::minutes(int including) {
    std::vector<int> grid;
    grid.reserve(dayMinutes / step + 1);
    for (int m = 0; m < dayMinutes; m += step) {
        grid.push_back(m);
    }
    if (std::find(grid.begin(), grid.end(), including) == grid.end()) {
        grid.push_back(including);
        std::sort(grid.begin(), grid.end());
    }
    return grid;
}

std::vector<int> TimeOfDayOptions::minutes(int forwardFrom, int including) {
    auto grid = minutes(including);
    std::stable_sort(grid.begin(), grid.end(),
                     [forwardFrom](int a, int b) { return precedes(a, b, forwardFrom); });
    return grid;
}

bool TimeOfDayOptions::precedes(int a, int b, int forwardFrom) {
    const auto distance = [forwardFrom](int m) {
        return ((m - forwardFrom) % dayMinutes + dayMinutes) % dayMinutes;
    };
    const int da = distance(a);
    const int db = distance(b);
    return da != 0 && (db == 0 || da < db);
}

std::string TimeOfDayOptions::clockLabel(int minuteOfDay, const LocalizedCalendar& calendar) {
    const auto ms = TimeWords::referenceMs(minuteOfDay, calendar);
    if (!ms) {
        return {};
    }
    return TimeWords::parts(*ms, calendar, UserLocale::identifier(), false).whole;
}

std::optional<std::string> TimeOfDayOptions::durationLabel(int from, int to) {
    if (from == to) {
        return std::nullopt;
    }
    const int span = to > from ? to - from : to - from + dayMinutes;
    return DurationWords::minutes(span);
}

}  // namespace TembraDesignSystem
