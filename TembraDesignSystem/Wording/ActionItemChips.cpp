#include "TembraDesignSystem/Wording/ActionItemChips.h"

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"

namespace TembraDesignSystem {

std::string ActionItemDueDisplay::relativeDayText(std::int64_t dueMs,
                                                  const LocalizedCalendar& calendar,
                                                  std::int64_t nowMs) {
    const int offset = RelativeDayClause::dayOffset(dueMs, nowMs, calendar);
    if (offset == 0) {
        return RelativeDayClause::Words::standard().today;
    }
    if (offset == 1) {
        return RelativeDayClause::Words::standard().tomorrow;
    }
    if (offset >= 2 && offset <= 6) {
        return DateWords::weekday(dueMs, DateWords::Form::shortForm, calendar);
    }
    return DateWords::monthDay(dueMs, nowMs, calendar);
}

std::string ActionItemDueDisplay::labelText(std::int64_t dueMs, bool isOverdue,
                                            const LocalizedCalendar& calendar, std::int64_t nowMs) {
    std::string day = relativeDayText(dueMs, calendar, nowMs);
    if (!isOverdue) {
        return day;
    }
    return Strings::localized(LocalizedKey{"actionItems.due.overduePrefix %@", {std::move(day)}});
}

std::optional<std::string> ActionItemDueDisplay::dateText(std::optional<std::int64_t> dueMs,
                                                          const LocalizedCalendar& calendar) {
    if (!dueMs) {
        return std::nullopt;
    }
    return DateWords::mediumDate(*dueMs, calendar);
}

ActionDueDress ActionDueDress::make(std::optional<std::int64_t> dueDateMs, bool isCompleted,
                                    TembraCore::UrgencyBucket urgency, std::int64_t nowMs,
                                    const LocalizedCalendar& calendar) {
    if (!dueDateMs) {
        return {std::nullopt, DueTone::plain, isCompleted};
    }
    switch (urgency) {
        case TembraCore::UrgencyBucket::dueToday:
            return {ActionItemDueDisplay::relativeDayText(*dueDateMs, calendar, nowMs),
                    DueTone::today, isCompleted};
        case TembraCore::UrgencyBucket::overdue:
            return {ActionItemDueDisplay::labelText(*dueDateMs, !isCompleted, calendar, nowMs),
                    DueTone::overdue, isCompleted};
        case TembraCore::UrgencyBucket::thisWeek:
        case TembraCore::UrgencyBucket::later:
        case TembraCore::UrgencyBucket::none:
            break;
    }
    return {ActionItemDueDisplay::relativeDayText(*dueDateMs, calendar, nowMs), DueTone::plain,
            isCompleted};
}

std::optional<std::string> ActionDueStorageText::text(std::optional<std::int64_t> dueMs,
                                                      const LocalizedCalendar& calendar) {
    return ActionItemDueDisplay::dateText(dueMs, calendar);
}

std::string ActionItemRelativeDay::text(std::int64_t ms, const LocalizedCalendar& calendar,
                                        std::int64_t nowMs) {
    const int offset = RelativeDayClause::dayOffset(ms, nowMs, calendar);
    const auto words = RelativeDayClause::Words::standard();
    if (offset == 0) {
        return words.today;
    }
    if (offset == 1) {
        return words.tomorrow;
    }
    if (offset == -1) {
        return words.yesterday;
    }
    if (offset >= -6 && offset <= 6) {
        return DateWords::weekday(ms, DateWords::Form::longForm, calendar);
    }
    return DateWords::monthDay(ms, nowMs, calendar);
}

std::string ActionItemWhenLine::text(std::int64_t ms, const LocalizedCalendar& calendar,
                                     std::int64_t nowMs) {
    const std::string clock = replacingSpecialSpaces(
        TimeWords::parts(ms, calendar, UserLocale::identifier(), false).whole);
    const int offset = RelativeDayClause::dayOffset(ms, nowMs, calendar);
    if (offset < -6 || offset > 6) {
        return DateWords::monthDay(ms, nowMs, calendar) + " \u00B7 " + clock;
    }
    return ActionItemRelativeDay::text(ms, calendar, nowMs) + " " + clock;
}

}  // namespace TembraDesignSystem
