#include "TembraDesignSystem/Pickers/TembraTimeSelect.h"

#include <algorithm>

#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Select/SelectTriggerChrome.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace time_select_detail {

void setWithoutAnimation(const UI::Binding<bool>& flag, bool value) {
    UI::withTransaction({true, std::nullopt}, [&] { flag.set(value); });
}

LocalizedCalendar calendarOf(const std::optional<LocalizedCalendar>& override) {
    return override ? *override : CachedCalendar::current();
}

// Writes the minute first, then closes without animation.
std::function<void(int)> committer(UI::Binding<int> minuteOfDay, UI::Binding<bool> presented) {
    return [minuteOfDay, presented](int minute) {
        minuteOfDay.set(minute);
        setWithoutAnimation(presented, false);
    };
}

UI::View panelFor(UI::Binding<int> minuteOfDay, UI::Binding<bool> presented,
                  std::optional<int> durationFrom, TimeListOrder order,
                  const LocalizedCalendar& calendar, double triggerWidth) {
    const int selection = minuteOfDay.get();
    return TimeSelectPanel(timeSelectOptions(selection, durationFrom, order, calendar), selection,
                           triggerWidth, committer(minuteOfDay, presented));
}

}  // namespace time_select_detail

std::vector<SelectOption<int>> timeSelectOptions(int selection,
                                                 std::optional<int> durationFromMinute,
                                                 TimeListOrder order,
                                                 const LocalizedCalendar& calendar) {
    const auto minutes = order.forwardFromMinute
                             ? TimeOfDayOptions::minutes(*order.forwardFromMinute, selection)
                             : TimeOfDayOptions::minutes(selection);
    std::vector<SelectOption<int>> options;
    options.reserve(minutes.size());
    for (const int m : minutes) {
        std::optional<std::string> hint;
        if (durationFromMinute) {
            hint = TimeOfDayOptions::durationLabel(*durationFromMinute, m);
        }
        options.push_back(SelectOption<int>::verbatim(m, TimeOfDayOptions::clockLabel(m, calendar),
                                                      std::nullopt, std::move(hint)));
    }
    return options;
}

int TimeSelectPanel::initialHighlight(const std::vector<SelectOption<int>>& options,
                                      int selection) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [selection](const auto& o) { return o.value == selection; });
    return it == options.end() ? 0 : static_cast<int>(it - options.begin());
}

bool TimeSelectPanel::handleKey(const UI::KeyPress& press, const UI::Binding<int>& highlighted,
                                const std::vector<SelectOption<int>>& options,
                                const std::function<void(int)>& onSelect) {
    const int count = static_cast<int>(options.size());
    switch (press.key) {
        case UI::Key::up:
            highlighted.set(wrappedPreviousIndex(highlighted.get(), count));
            return true;
        case UI::Key::down:
            highlighted.set(wrappedNextIndex(highlighted.get(), count));
            return true;
        case UI::Key::enter: {
            const int h = highlighted.get();
            // A highlight left past a shortened list is never used to read an option.
            if (h < 0 || h >= count) {
                return false;
            }
            onSelect(options[static_cast<std::size_t>(h)].value);
            return true;
        }
        default:
            return false;
    }
}

UI::View TimeSelectPanel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    auto highlighted = context.state<int>("highlighted", initialHighlight(options, selection));
    const auto rowFont = theme.tabularFont(13, TembraWeight::regular);
    const auto selectedFont = theme.tabularFont(13, TembraWeight::medium);
    const auto hintFont = theme.tabularFont(12, TembraWeight::regular);
    std::vector<UI::View> rows;
    rows.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& option = options[i];
        const bool isSelected = option.value == selection;
        auto content = option.label.text()
                           .font(isSelected ? selectedFont : rowFont)
                           .foregroundColor(toColor(theme.palette.ink))
                           .lineLimit(1)
                           .tag("timeRowLabel");
        UI::View trailing = UI::EmptyView();
        if (option.description) {
            trailing = option.description->text()
                           .font(hintFont)
                           .foregroundColor(toColor(theme.palette.inkTertiary))
                           .lineLimit(1)
                           .tag("timeRowHint");
        }
        const auto select = onSelect;
        const int value = option.value;
        rows.push_back(
            UI::View(SelectPanelRow(
                         isSelected, static_cast<int>(i) == highlighted.get(),
                         [select, value] { select(value); }, content, trailing))
                .tag(static_cast<int>(i) == highlighted.get() ? "timeRowHighlighted" : "timeRow"));
    }
    const auto opts = options;
    const auto select = onSelect;
    return selectPanelBody(context, {std::move(rows), highlighted.get(), 140, triggerWidth,
                                     SelectPanelWidth::matchesTrigger,
                                     [highlighted, opts, select](const UI::KeyPress& press) {
                                         return handleKey(press, highlighted, opts, select);
                                     }})
        .tag("timeSelectPanel");
}

UI::View TembraTimeSelect::body(UI::Context& context) const {
    using namespace time_select_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto presented = context.state<bool>("presented", false);
    auto triggerWidth = context.state<double>("triggerWidth", 0);
    const auto calendar = calendarOf(calendarOverride);
    const std::string clock = TimeOfDayOptions::clockLabel(minuteOfDay.get(), calendar);
    std::vector<UI::View> parts;
    if (icon) {
        parts.push_back(UI::View(TembraIcon(*icon, 16, 1.5))
                            .foregroundColor(toColor(theme.palette.inkTertiary)));
    }
    parts.push_back(UI::Text(clock)
                        .font(theme.tabularFont(13, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.ink))
                        .tag("timeSelectText"));
    parts.push_back(UI::Spacer(0));
    parts.push_back(UI::View(TembraIcon(IconName::chevdown, 14, 1.5))
                        .foregroundColor(toColor(theme.palette.inkTertiary)));
    auto chrome =
        UI::View(InputChrome(UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts)),
                             presented.get(), true, false, InputSize::md))
            .onGeometryChange([triggerWidth](UI::Size size) { triggerWidth.set(size.width); });
    auto trigger =
        UI::View(
            PlainButton(chrome, [presented] { setWithoutAnimation(presented, !presented.get()); }))
            .accessibility(UI::AccessibilityInfo{Strings::localized(accessibilityKey), false, true,
                                                 false, clock})
            .tag("timeSelect");
    const auto binding = minuteOfDay;
    const auto from = durationFromMinute;
    const auto listOrder = order;
    const double width = triggerWidth.get();
    return anchoredPanel(trigger, presented, TembraAnchoredPanelLayout::Edge::bottom, 4,
                         std::nullopt, [binding, presented, from, listOrder, calendar, width] {
                             return panelFor(binding, presented, from, listOrder, calendar, width);
                         });
}

UI::View timeSelectPanel(UI::View view, UI::Binding<bool> isPresented, UI::Binding<int> minuteOfDay,
                         std::optional<int> durationFromMinute, TimeListOrder order,
                         std::optional<LocalizedCalendar> calendarOverride) {
    using namespace time_select_detail;
    const auto calendar = calendarOf(calendarOverride);
    return anchoredPanel(
        std::move(view), isPresented, TembraAnchoredPanelLayout::Edge::bottom, 4, std::nullopt,
        [minuteOfDay, isPresented, durationFromMinute, order, calendar] {
            return panelFor(minuteOfDay, isPresented, durationFromMinute, order, calendar, 0);
        });
}

}  // namespace TembraDesignSystem
