#pragma once

// The month grid: edits one instant (milliseconds since 1970 UTC) behind a binding, a calendar
// day and, when asked, a twelve-hour time of day. Every pick is written at once; Done only tells
// the caller the user has finished. All arithmetic runs in the panel's own time zone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Pickers/PickerPanelCalendar.h"
#include "TembraDesignSystem/Pickers/PickerPanelChrome.h"
#include "TembraDesignSystem/Pickers/TimeOfDay.h"

namespace TembraDesignSystem {

// The pure steps of the panel, apart from its view so each can be checked on its own. Each
// returns nothing where the calendar cannot form the date, and the panel then changes nothing.
namespace PickerPanelSteps {
// Blank cells up to the first weekday, then the first instant of every day of the month.
std::vector<std::optional<std::int64_t>> monthCells(std::int64_t visibleMonthMs,
                                                    const PickerPanelCalendar& calendar);
std::optional<std::int64_t> setTime(std::int64_t workingMs, int hour, int minute,
                                    const PickerPanelCalendar& calendar);
std::optional<std::int64_t> selectDay(std::int64_t workingMs, std::int64_t dayMs, bool includesTime,
                                      const PickerPanelCalendar& calendar);
int hourSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar);  // 1 to 12
int minuteSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar);
DayHalf dayHalfSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar);
std::optional<std::int64_t> writeHour(std::int64_t workingMs, int hour12,
                                      const PickerPanelCalendar& calendar);
std::optional<std::int64_t> writeMinute(std::int64_t workingMs, int minute,
                                        const PickerPanelCalendar& calendar);
std::optional<std::int64_t> writeDayHalf(std::int64_t workingMs, DayHalf half,
                                         const PickerPanelCalendar& calendar);
}  // namespace PickerPanelSteps

struct PickerPanel final : UI::CompositeView {
    PickerPanel(UI::Binding<std::int64_t> millis, bool includesTime, std::string timeZoneId,
                PickerPanelDress dress, std::function<void()> onDone,
                UI::View footer = UI::EmptyView())
        : millis(std::move(millis)),
          includesTime(includesTime),
          timeZoneId(std::move(timeZoneId)),
          dress(dress),
          onDone(std::move(onDone)),
          footer(std::move(footer)) {}

    UI::Binding<std::int64_t> millis;  // ms since 1970 UTC
    bool includesTime;
    std::string timeZoneId;  // the panel calendar's zone (ICU identifier)
    PickerPanelDress dress;
    std::function<void()> onDone;
    UI::View footer;

    static constexpr double cellSide = 218.0 / 7.0;     // points
    static constexpr double monthMotionSeconds = 0.12;  // a month step or jump, ease-out

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
