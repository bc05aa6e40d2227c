#pragma once

// The day and date vocabulary of every screen: month and day, weekdays, day headers, day ranges
// and the relative words today, tomorrow and yesterday. Pure functions of instants (epoch
// milliseconds), a reference instant and a calendar; callers on the main actor pass
// `CachedCalendar::current()`.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct DateWords {
    DateWords() = delete;
    enum class Form { longForm, shortForm };

    // Every form is written in the user's locale, whatever locale the calendar carries; the
    // calendar gives the zone. "Same year" compares the calendar's years of instant and reference.
    static std::string monthDay(std::int64_t instantMs, std::int64_t referenceMs,
                                const LocalizedCalendar& calendar);
    static std::string weekday(std::int64_t instantMs, Form form,
                               const LocalizedCalendar& calendar);
    static std::string shortWeekdayDate(std::int64_t instantMs, std::int64_t referenceMs,
                                        const LocalizedCalendar& calendar);
    static std::string longWeekdayDate(std::int64_t instantMs, std::int64_t referenceMs,
                                       const LocalizedCalendar& calendar);
    static std::string mediumDate(std::int64_t instantMs, const LocalizedCalendar& calendar);
    static std::string mediumDateTime(std::int64_t instantMs, const LocalizedCalendar& calendar);
    static std::string dayNumber(std::int64_t instantMs, const LocalizedCalendar& calendar);
    static std::string year(std::int64_t instantMs, const LocalizedCalendar& calendar);
    static std::string month(std::int64_t instantMs, Form form, const LocalizedCalendar& calendar);
    static std::string monthYear(std::int64_t instantMs, const LocalizedCalendar& calendar);
    static std::string shortMonthYear(std::int64_t instantMs, const LocalizedCalendar& calendar);
    // "Mar 5 – 9", "Mar 30 – Apr 2": no year on either side.
    static std::string dayRange(std::int64_t startMs, std::int64_t endMs,
                                const LocalizedCalendar& calendar);
    // The day range and a space, then the end's year.
    static std::pair<std::string, std::string> dayRangeAndYear(std::int64_t startMs,
                                                               std::int64_t endMs,
                                                               const LocalizedCalendar& calendar);
    // The long month and a space, then the year.
    static std::pair<std::string, std::string> monthAndYear(std::int64_t instantMs,
                                                            const LocalizedCalendar& calendar);
    // The long weekday date split after the weekday and its separator ("Thursday, " and
    // "March 5"); the whole text and an empty half where the date does not begin with the weekday.
    static std::pair<std::string, std::string> dayHeaderParts(std::int64_t instantMs,
                                                              std::int64_t referenceMs,
                                                              const LocalizedCalendar& calendar,
                                                              const std::string& localeId);
    static std::pair<std::string, std::string> dayHeaderParts(std::int64_t instantMs,
                                                              std::int64_t referenceMs,
                                                              const LocalizedCalendar& calendar);
};

struct RelativeDayClause {
    RelativeDayClause() = delete;
    enum class Arm { today, tomorrow, yesterday, weekday, absolute };
    // How far weekday names reach: not at all, six days either way, or six days ahead only.
    enum class Reach { none, sixDays, sixDaysAhead };
    enum class Absolute { absoluteDay, weekdayDate, dayHeader };
    struct Words {
        std::string today;
        std::string tomorrow;
        std::string yesterday;
        static Words standard();
        // For use inside a sentence.
        static Words lowercase();
        friend bool operator==(const Words&, const Words&) = default;
    };

    // Calendar days from the reference's day to the instant's day; 0 when the calendar cannot
    // tell.
    static int dayOffset(std::int64_t instantMs, std::int64_t referenceMs,
                         const LocalizedCalendar& calendar);
    static Arm arm(std::int64_t instantMs, std::int64_t referenceMs,
                   const LocalizedCalendar& calendar, Reach reach);
    static std::string text(std::int64_t instantMs, std::int64_t referenceMs,
                            const LocalizedCalendar& calendar, const Words& words, Reach reach,
                            DateWords::Form form, Absolute absolute);
};

// The day of meeting rows, headers and panels: today, tomorrow, yesterday or the long weekday
// date; empty without an instant.
std::string meetingDayText(std::optional<std::int64_t> instantMs, std::int64_t referenceMs,
                           const LocalizedCalendar& calendar);

// Clock texts carry plain spaces only: ICU puts U+202F before the day period and U+00A0 in places.
std::string replacingSpecialSpaces(std::string text);

}  // namespace TembraDesignSystem
