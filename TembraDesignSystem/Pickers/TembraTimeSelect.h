#pragma once

// The form control for a time of day: the clock text in an input-style trigger, opening a list of
// the day's quarter hours (optionally with the duration from a start minute) below it. A pick
// writes the minute and closes the list. `timeSelectPanel` opens the same list under any view.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Pickers/TimeOfDay.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Select/SelectOption.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct TimeListOrder {
    std::optional<int> forwardFromMinute;  // none: chronological, from midnight
    static TimeListOrder forwardFrom(int startMinute) { return {startMinute}; }
    static TimeListOrder chronological() { return {}; }
    friend bool operator==(const TimeListOrder&, const TimeListOrder&) = default;
};

// The list of a time select: verbatim clock labels, and duration hints from `durationFromMinute`.
std::vector<SelectOption<int>> timeSelectOptions(int selection,
                                                 std::optional<int> durationFromMinute,
                                                 TimeListOrder order,
                                                 const LocalizedCalendar& calendar);

// The scrolling list under a time select: keyboard highlight with wrap-around, Return commits.
struct TimeSelectPanel final : UI::CompositeView {
    TimeSelectPanel(std::vector<SelectOption<int>> options, int selection, double triggerWidth,
                    std::function<void(int)> onSelect)
        : options(std::move(options)),
          selection(selection),
          triggerWidth(triggerWidth),
          onSelect(std::move(onSelect)) {}

    std::vector<SelectOption<int>> options;
    int selection;        // minute of day
    double triggerWidth;  // points; 0 when nothing was measured
    std::function<void(int)> onSelect;

    // Where the highlight starts: the selected option, else the first row.
    static int initialHighlight(const std::vector<SelectOption<int>>& options, int selection);
    // Applies Up, Down or Return to `highlighted`; true when the key was taken.
    static bool handleKey(const UI::KeyPress& press, const UI::Binding<int>& highlighted,
                          const std::vector<SelectOption<int>>& options,
                          const std::function<void(int)>& onSelect);

    UI::View body(UI::Context& context) const override;
};

struct TembraTimeSelect final : UI::CompositeView {
    TembraTimeSelect(UI::Binding<int> minuteOfDay, std::optional<int> durationFromMinute,
                     LocalizedKey accessibilityKey,
                     std::optional<LocalizedCalendar> calendarOverride = std::nullopt,
                     std::optional<IconName> icon = std::nullopt,
                     TimeListOrder order = TimeListOrder::chronological())
        : minuteOfDay(std::move(minuteOfDay)),
          durationFromMinute(durationFromMinute),
          accessibilityKey(std::move(accessibilityKey)),
          calendarOverride(std::move(calendarOverride)),
          icon(icon),
          order(order) {}

    UI::Binding<int> minuteOfDay;           // minutes after midnight, 0-1439
    std::optional<int> durationFromMinute;  // start of the duration hints
    LocalizedKey accessibilityKey;
    std::optional<LocalizedCalendar> calendarOverride;  // none: the display calendar
    std::optional<IconName> icon;
    TimeListOrder order;

    UI::View body(UI::Context& context) const override;
};

UI::View timeSelectPanel(UI::View view, UI::Binding<bool> isPresented, UI::Binding<int> minuteOfDay,
                         std::optional<int> durationFromMinute, TimeListOrder order,
                         std::optional<LocalizedCalendar> calendarOverride);

}  // namespace TembraDesignSystem
