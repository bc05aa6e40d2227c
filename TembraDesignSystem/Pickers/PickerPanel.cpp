#include "TembraDesignSystem/Pickers/PickerPanel.h"

namespace TembraDesignSystem::PickerPanelSteps {

std::vector<std::optional<std::int64_t>> monthCells(std::int64_t visibleMonthMs,
                                                    const PickerPanelCalendar& calendar) {
    const auto month = calendar.parts(visibleMonthMs);
    if (!month) {
        return {};
    }
    const auto days = calendar.daysInMonth(month->year, month->month);
    const auto first = calendar.instant(month->year, month->month, 1, 0, 0);
    const auto firstParts = first ? calendar.parts(*first) : std::nullopt;
    if (!days || !firstParts) {
        return {};
    }
    const int blanks = (firstParts->weekday - PickerPanelCalendar::firstWeekday + 7) % 7;
    std::vector<std::optional<std::int64_t>> cells(static_cast<std::size_t>(blanks));
    for (int i = 0; i < *days; ++i) {
        if (const auto day = calendar.addingDays(*first, i)) {
            cells.push_back(*day);
        }
    }
    return cells;
}

std::optional<std::int64_t> setTime(std::int64_t workingMs, int hour, int minute,
                                    const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    if (!p) {
        return std::nullopt;
    }
    return calendar.instant(p->year, p->month, p->day, hour, minute);
}

std::optional<std::int64_t> selectDay(std::int64_t workingMs, std::int64_t dayMs, bool includesTime,
                                      const PickerPanelCalendar& calendar) {
    const auto time = calendar.parts(workingMs);
    const auto day = calendar.parts(dayMs);
    if (!time || !day) {
        return std::nullopt;
    }
    return includesTime
               ? calendar.instant(day->year, day->month, day->day, time->hour, time->minute)
               : calendar.instant(day->year, day->month, day->day, 0, 0);
}

int hourSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    const int hour = p ? p->hour % 12 : 0;
    return hour == 0 ? 12 : hour;
}

int minuteSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    return p ? p->minute : 0;
}

DayHalf dayHalfSelection(std::int64_t workingMs, const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    return p && p->hour >= 12 ? DayHalf::post : DayHalf::ante;
}

std::optional<std::int64_t> writeHour(std::int64_t workingMs, int hour12,
                                      const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    if (!p) {
        return std::nullopt;
    }
    const int hour = ((hour12 % 12) + 12) % 12 + (p->hour >= 12 ? 12 : 0);
    return setTime(workingMs, hour, p->minute, calendar);
}

std::optional<std::int64_t> writeMinute(std::int64_t workingMs, int minute,
                                        const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    if (!p) {
        return std::nullopt;
    }
    return setTime(workingMs, p->hour, minute, calendar);
}

std::optional<std::int64_t> writeDayHalf(std::int64_t workingMs, DayHalf half,
                                         const PickerPanelCalendar& calendar) {
    const auto p = calendar.parts(workingMs);
    if (!p) {
        return std::nullopt;
    }
    return setTime(workingMs, p->hour % 12 + (half == DayHalf::post ? 12 : 0), p->minute, calendar);
}

}  // namespace TembraDesignSystem::PickerPanelSteps

#include <chrono>
#include <cstdio>

#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraIconButton.h"
#include "TembraDesignSystem/Controls/TembraSegment.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Pickers/DateQuickPick.h"
#include "TembraDesignSystem/Select/TembraSelect.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

namespace picker_panel_detail {

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The panel's edit state, shared by every closure the body makes.
struct PanelState {
    UI::Binding<std::int64_t> working;
    UI::Binding<std::int64_t> visibleMonth;
    UI::Binding<std::int64_t> millis;
    PickerPanelCalendar calendar;
    bool includesTime;
    std::optional<UI::Animation> monthMotion;  // none under reduced motion

    void commit(std::optional<std::int64_t> next) const {
        if (!next) {
            return;
        }
        working.set(*next);
        millis.set(*next);
    }
    void selectDay(std::int64_t dayMs) const {
        commit(PickerPanelSteps::selectDay(working.get(), dayMs, includesTime, calendar));
    }
    void showMonth(std::int64_t monthStartMs) const {
        UI::withTransaction(UI::Transaction{!monthMotion.has_value(), monthMotion},
                            [&] { visibleMonth.set(monthStartMs); });
    }
    void stepMonth(int by) const {
        if (const auto next = calendar.addingMonths(visibleMonth.get(), by)) {
            showMonth(calendar.monthStart(*next));
        }
    }
    void jump(std::int64_t ms) const {
        showMonth(calendar.monthStart(ms));
        selectDay(ms);
    }
};

UI::View dayCell(const Theme& theme, const PanelState& state, std::int64_t dayMs, bool selected) {
    const auto& p = theme.palette;
    const auto day = state.calendar.parts(dayMs);
    auto label =
        UI::Text(day ? std::to_string(day->day) : std::string())
            .font(theme.font(13, selected ? TembraWeight::semibold : TembraWeight::regular))
            .foregroundColor(toColor(selected ? p.primaryText : p.ink))
            .frame(PickerPanel::cellSide, PickerPanel::cellSide)
            .background(
                UI::RoundedRectangle(6, toColor(selected ? p.accent : TokenColor::clear())));
    return UI::View(PlainButton(
                        label, [state, dayMs] { state.selectDay(dayMs); }, std::nullopt, selected))
        .tag(selected ? "pickerDaySelected" : "pickerDay");
}

UI::View grid(const Theme& theme, const PanelState& state) {
    const auto cells = PickerPanelSteps::monthCells(state.visibleMonth.get(), state.calendar);
    const auto working = state.calendar.parts(state.working.get());
    std::vector<UI::View> rows;
    for (std::size_t start = 0; start < cells.size(); start += 7) {
        std::vector<UI::View> row;
        for (std::size_t i = start; i < std::min(cells.size(), start + 7); ++i) {
            if (!cells[i]) {
                row.push_back(
                    UI::Fill({0, 0, 0, 0}).frame(PickerPanel::cellSide, PickerPanel::cellSide));
                continue;
            }
            const auto day = state.calendar.parts(*cells[i]);
            const bool selected = working && day && day->year == working->year &&
                                  day->month == working->month && day->day == working->day;
            row.push_back(dayCell(theme, state, *cells[i], selected));
        }
        rows.push_back(
            UI::HStack(UI::VerticalAlignment::center, 1, std::move(row))
                .frame(PickerPanelChrome::contentWidth, std::nullopt, UI::Alignment::leading()));
    }
    return UI::VStack(UI::HorizontalAlignment::leading, 1, std::move(rows)).tag("pickerGrid");
}

UI::View timeRow(const Theme& theme, const PanelState& state) {
    const auto& cal = state.calendar;
    const auto font = theme.tabularFont(13, TembraWeight::medium);
    const auto ink = toColor(theme.palette.ink);
    const int hour = PickerPanelSteps::hourSelection(state.working.get(), cal);
    const int minute = PickerPanelSteps::minuteSelection(state.working.get(), cal);
    UI::Binding<int> hourBinding{
        [state] { return PickerPanelSteps::hourSelection(state.working.get(), state.calendar); },
        [state](int v) {
            state.commit(PickerPanelSteps::writeHour(state.working.get(), v, state.calendar));
        }};
    UI::Binding<int> minuteBinding{
        [state] { return PickerPanelSteps::minuteSelection(state.working.get(), state.calendar); },
        [state](int v) {
            state.commit(PickerPanelSteps::writeMinute(state.working.get(), v, state.calendar));
        }};
    UI::Binding<DayHalf> halfBinding{
        [state] { return PickerPanelSteps::dayHalfSelection(state.working.get(), state.calendar); },
        [state](DayHalf half) {
            state.commit(PickerPanelSteps::writeDayHalf(state.working.get(), half, state.calendar));
        }};
    std::vector<SelectOption<int>> hours;
    for (int h = 1; h <= 12; ++h) {
        hours.push_back(SelectOption<int>::verbatim(h, std::to_string(h)));
    }
    std::vector<SelectOption<int>> minutes;
    for (const int m : minuteMarks(minute)) {
        minutes.push_back(SelectOption<int>::verbatim(m, twoDigits(m)));
    }
    auto hourSelect = TembraSelect<int>(
        hourBinding, hours, SelectTriggerStyle::plain(), SelectDensity::compact,
        LocalizedKey{"composer.time.hour", {}}, SelectPanelWidth::matchesTrigger, [=] {
            return UI::Text(std::to_string(hour)).font(font).foregroundColor(ink).tag("pickerHour");
        });
    auto minuteSelect = TembraSelect<int>(
        minuteBinding, minutes, SelectTriggerStyle::plain(), SelectDensity::compact,
        LocalizedKey{"composer.time.minute", {}}, SelectPanelWidth::matchesTrigger, [=] {
            return UI::Text(twoDigits(minute)).font(font).foregroundColor(ink).tag("pickerMinute");
        });
    using Segment = TembraSegment<DayHalf>;
    return UI::HStack(UI::VerticalAlignment::center, 4,
                      {UI::View(hourSelect).fixedSize(),
                       UI::Text(":").font(font).foregroundColor(toColor(theme.palette.inkTertiary)),
                       UI::View(minuteSelect).fixedSize(), UI::Spacer(0),
                       UI::View(Segment(halfBinding,
                                        {{DayHalf::ante, LocalizedKey{"composer.time.am", {}}},
                                         {DayHalf::post, LocalizedKey{"composer.time.pm", {}}}}))
                           .fixedSize()})
        .tag("pickerTimeRow");
}

}  // namespace picker_panel_detail

UI::View PickerPanel::body(UI::Context& context) const {
    using namespace picker_panel_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto calendar =
        PickerPanelCalendar::inTimeZone(timeZoneId)
            .value_or(*PickerPanelCalendar::inTimeZone(CachedCalendar::current().timeZoneId()));
    const std::int64_t opened = millis.get();
    PanelState state{context.state<std::int64_t>("working", opened),
                     context.state<std::int64_t>("visibleMonth", calendar.monthStart(opened)),
                     millis,
                     calendar,
                     includesTime,
                     theme.reduceMotion ? std::nullopt
                                        : std::optional<UI::Animation>(
                                              toAnimation(Motion::easeOut, monthMotionSeconds))};
    const auto& p = theme.palette;

    std::vector<UI::View> rows;
    rows.push_back(UI::HStack(
        UI::VerticalAlignment::center, 8,
        {UI::Text(DateWords::monthYear(state.visibleMonth.get(),
                                       *LocalizedCalendar::inTimeZone(calendar.timeZoneId())))
             .font(theme.font(14, TembraWeight::semibold))
             .foregroundColor(toColor(p.ink))
             .tag("pickerMonthTitle"),
         UI::Spacer(),
         UI::View(TembraIconButton(IconName::chevleft, LocalizedKey{"a11y.calendar.previous", {}},
                                   TembraButton::Size::md, false, [state] { state.stepMonth(-1); }))
             .tag("pickerPrevious"),
         UI::View(TembraIconButton(IconName::chevright, LocalizedKey{"a11y.calendar.next", {}},
                                   TembraButton::Size::md, false, [state] { state.stepMonth(1); }))
             .tag("pickerNext")}));
    if (dress == PickerPanelDress::panel) {
        rows.push_back(UI::View(DateQuickPickRow(
            [state] {
                state.jump(quickPickToday(nowMs(), *TembraCore::GregorianCalendar::inTimeZone(
                                                       state.calendar.timeZoneId())));
            },
            [state] {
                state.jump(quickPickTomorrow(nowMs(), *TembraCore::GregorianCalendar::inTimeZone(
                                                          state.calendar.timeZoneId())));
            })));
    }
    std::vector<UI::View> symbols;
    for (const auto& symbol : PickerPanelCalendar::weekdaySymbols()) {
        symbols.push_back(UI::Text(symbol)
                              .font(theme.font(10, TembraWeight::medium))
                              .foregroundColor(toColor(p.inkTertiary))
                              .frame(cellSide, std::nullopt));
    }
    rows.push_back(UI::HStack(UI::VerticalAlignment::center, 1, std::move(symbols)));
    rows.push_back(grid(theme, state));
    if (includesTime) {
        rows.push_back(UI::Rectangle(toColor(p.line)).frame(std::nullopt, 1));
        rows.push_back(timeRow(theme, state));
    }
    if (dress == PickerPanelDress::panel) {
        rows.push_back(UI::HStack(
            UI::VerticalAlignment::center, std::nullopt,
            {UI::Spacer(),
             UI::View(TembraButton(LocalizedKey{"composer.done", {}}, TembraButton::Role::primary,
                                   TembraButton::Size::sm, std::nullopt, false, false, onDone))
                 .tag("pickerDone")}));
    }
    rows.push_back(footer);
    auto content = UI::View(PickerPanelChrome(
        UI::VStack(UI::HorizontalAlignment::leading, 16, std::move(rows)), dress));
    if (dress == PickerPanelDress::embedded) {
        // A value written from outside moves an embedded grid; an open panel keeps its own.
        content = content.onChange(static_cast<std::uint64_t>(opened), [state, opened] {
            if (opened != state.working.get()) {
                state.working.set(opened);
                state.visibleMonth.set(state.calendar.monthStart(opened));
            }
        });
    }
    return content.tag("pickerPanel");
}

}  // namespace TembraDesignSystem
