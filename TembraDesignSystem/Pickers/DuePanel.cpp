#include "TembraDesignSystem/Pickers/DuePanel.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Pickers/PickerPanel.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

DueTone dueTone(TembraCore::UrgencyBucket bucket) {
    switch (bucket) {
        case TembraCore::UrgencyBucket::overdue:
            return DueTone::overdue;
        case TembraCore::UrgencyBucket::dueToday:
            return DueTone::today;
        case TembraCore::UrgencyBucket::thisWeek:
        case TembraCore::UrgencyBucket::later:
        case TembraCore::UrgencyBucket::none:
            break;
    }
    return DueTone::plain;
}

TokenColor DueInk::color(DueTone tone, bool isCompleted, const Palette& p) {
    if (isCompleted) {
        return p.inkTertiary;
    }
    switch (tone) {
        case DueTone::overdue:
            return p.critical;
        case DueTone::today:
            return p.caution;
        case DueTone::plain:
            break;
    }
    return p.inkSecondary;
}

UI::View DueCell::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool medium = emphasized && tone != DueTone::plain && !isCompleted;
    return UI::Text(label)
        .font(theme.tabularFont(size, medium ? TembraWeight::medium : TembraWeight::regular))
        .foregroundColor(toColor(DueInk::color(tone, isCompleted, theme.palette)))
        .tag("dueCell");
}

UI::View DuePanelClearRow::body(UI::Context& context) const {
    if (!label) {
        return UI::EmptyView();
    }
    const Theme& theme = context.environment<TembraThemeKey>();
    auto content = UI::HStack(
        UI::VerticalAlignment::center, 8,
        {UI::View(TembraIcon(IconName::close, 13, 1.5)),
         UI::Text(Strings::localized(*label)).font(theme.font(13, TembraWeight::regular))});
    return UI::VStack(UI::HorizontalAlignment::leading, 8,
                      {UI::Rectangle(toColor(theme.palette.line)).frame(std::nullopt, 1),
                       UI::View(SelectPanelRow(false, false, onClear, content))
                           .foregroundColor(toColor(theme.palette.critical))
                           .tag("dueClearRow")});
}

UI::View DuePanel::body(UI::Context& context) const {
    auto working = context.state<std::int64_t>("working", initialMs);
    const auto isPresented = presented;
    const auto setDue = onSetDue;
    // The caller hears the value before the panel goes, so it never sees a closed panel first.
    auto commit = [isPresented, setDue](std::optional<std::int64_t> value) {
        if (setDue)
            setDue(value);
        UI::withTransaction({true, std::nullopt}, [&] { isPresented.set(false); });
    };
    auto done = [commit, working] { commit(working.get()); };
    auto clear = [commit] { commit(std::nullopt); };
    auto cancel = [isPresented] {
        UI::withTransaction({true, std::nullopt}, [&] { isPresented.set(false); });
    };
    const bool embedded = static_cast<bool>(host);
    const auto zone = CachedCalendar::current().timeZoneId();
    const std::optional<LocalizedKey> rowLabel =
        !embedded && hasDate ? clearLabel : std::optional<LocalizedKey>{};
    UI::View month = PickerPanel(working, false, zone,
                                 embedded ? PickerPanelDress::embedded : PickerPanelDress::panel,
                                 done, DuePanelClearRow(rowLabel, clear));
    if (!embedded) {
        return month.tag("duePanel");
    }
    DuePanelParts parts{month,
                        working.get(),
                        [working](std::int64_t ms) { working.set(ms); },
                        done,
                        hasDate ? std::function<void()>(clear) : std::function<void()>{},
                        cancel};
    return host(parts).tag("duePanel");
}

UI::View PhoneDuePanel::body(UI::Context&) const {
    const auto layout = content;
    return UI::View(DuePanel(initialMs, hasDate, presented, onSetDue,
                             [layout](const DuePanelParts& parts) {
                                 PhoneDuePanelParts phone{PhoneDuePanelMonth(parts.month),
                                                          parts.working,
                                                          parts.select,
                                                          parts.done,
                                                          parts.clear,
                                                          parts.cancel};
                                 return layout ? layout(phone) : UI::View(phone.month);
                             }))
        .tag("phoneDuePanel");
}

}  // namespace TembraDesignSystem
