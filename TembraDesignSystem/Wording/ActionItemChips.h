#pragma once

// How every place that shows an action item's due day words it: the due label (relative day, with
// the overdue wording around it), the plain date text that is stored beside a due date, the dress
// a due chip is drawn with, a relative day that also words the past, and the day-and-time line.
// Pure functions: the caller passes the instant, `now` and the calendar whose zone makes the days;
// only the user's locale is read.

#include <cstdint>
#include <optional>
#include <string>

#include "TembraCore/ActionItems/ActionItemBuckets.h"
#include "TembraDesignSystem/Pickers/DuePanel.h"
#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct ActionItemDueDisplay {
    ActionItemDueDisplay() = delete;
    // Today, tomorrow, the short weekday two to six days ahead, else "MMM d" (with the year
    // outside `now`'s): a past day is always a date, never "yesterday".
    static std::string relativeDayText(std::int64_t dueMs, const LocalizedCalendar& calendar,
                                       std::int64_t nowMs);
    // The relative day, inside the overdue wording when `isOverdue`.
    static std::string labelText(std::int64_t dueMs, bool isOverdue,
                                 const LocalizedCalendar& calendar, std::int64_t nowMs);
    // A medium date in the user's locale; none without an instant.
    static std::optional<std::string> dateText(std::optional<std::int64_t> dueMs,
                                               const LocalizedCalendar& calendar);
};

struct ActionDueDress {
    std::optional<std::string> text;  // none without a due date
    DueTone tone = DueTone::plain;
    bool isCompleted = false;

    bool isOpenOverdue() const { return tone == DueTone::overdue && !isCompleted; }
    bool isOpenToday() const { return tone == DueTone::today && !isCompleted; }

    // The tone follows `urgency` alone, the words the day offset alone; a completed overdue item
    // keeps the tone but loses the overdue wording.
    static ActionDueDress make(std::optional<std::int64_t> dueDateMs, bool isCompleted,
                               TembraCore::UrgencyBucket urgency, std::int64_t nowMs,
                               const LocalizedCalendar& calendar);
    friend bool operator==(const ActionDueDress&, const ActionDueDress&) = default;
};

struct ActionDueStorageText {
    ActionDueStorageText() = delete;
    // The text stored with a due date: the same as `ActionItemDueDisplay::dateText`.
    static std::optional<std::string> text(std::optional<std::int64_t> dueMs,
                                           const LocalizedCalendar& calendar);
};

struct ActionItemRelativeDay {
    ActionItemRelativeDay() = delete;
    // Today, tomorrow, yesterday, the full weekday within six days either way, else "MMM d".
    static std::string text(std::int64_t ms, const LocalizedCalendar& calendar, std::int64_t nowMs);
};

struct ActionItemWhenLine {
    ActionItemWhenLine() = delete;
    // The relative day and the clock time; beyond six days the date, " · " and the clock time.
    static std::string text(std::int64_t ms, const LocalizedCalendar& calendar, std::int64_t nowMs);
};

}  // namespace TembraDesignSystem
