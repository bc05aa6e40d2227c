#include "TembraDesignSystem/Pickers/DateQuickPick.h"

#include "TembraDesignSystem/Controls/TembraButton.h"

namespace TembraDesignSystem {

std::int64_t quickPickToday(std::int64_t nowMs, const TembraCore::GregorianCalendar& calendar) {
    // ICU knows every Gregorian day; should it still fail, the instant itself is the best answer.
    return calendar.startOfDay(nowMs).value_or(nowMs);
}

std::int64_t quickPickTomorrow(std::int64_t nowMs, const TembraCore::GregorianCalendar& calendar) {
    const std::int64_t today = quickPickToday(nowMs, calendar);
    return calendar.addingDays(today, 1).value_or(today);
}

UI::View DateQuickPickRow::body(UI::Context&) const {
    using Role = TembraButton::Role;
    using Size = TembraButton::Size;
    return UI::HStack(
        UI::VerticalAlignment::center, 8,
        {UI::View(TembraButton(LocalizedKey{"date.quickpick.today", {}}, Role::secondary, Size::sm,
                               std::nullopt, false, false, onToday))
             .tag("quickPickToday"),
         UI::View(TembraButton(LocalizedKey{"date.quickpick.tomorrow", {}}, Role::secondary,
                               Size::sm, std::nullopt, false, false, onTomorrow))
             .tag("quickPickTomorrow")});
}

}  // namespace TembraDesignSystem
