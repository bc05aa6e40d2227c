#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TembraDesignSystem/Wording/DateWords.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::WordingTesting;

namespace date_words_test {

// Thursday 5 March 2026, 14:05 in the zone under test. New York moves its clocks on Sunday
// 8 March; Berlin keeps its offset all month.
const char* const dayZones[] = {"America/New_York", "Europe/Berlin"};
const char* const dayLocales[] = {"en_US", "en_GB"};

struct DayScene {
    LocalizedCalendar calendar;
    std::int64_t now;
    std::int64_t wall(int year, int month, int day, int hour, int minute) const {
        return at(calendar, year, month, day, hour, minute);
    }
};

DayScene dayScene(const char* zoneId) {
    const auto calendar = zone(zoneId);
    return {calendar, at(calendar, 2026, 3, 5, 14, 5)};
}

struct DayGolden {
    const char* what;
    std::function<std::string(const DayScene&)> text;
    std::string enUS;
    std::string enGB;
};

void checkDays(const std::vector<DayGolden>& table) {
    for (const char* zoneId : dayZones) {
        const DayScene s = dayScene(zoneId);
        for (const char* locale : dayLocales) {
            ScopedUserLocale user(locale);
            for (const auto& row : table) {
                const std::string& expected = std::string(locale) == "en_US" ? row.enUS : row.enGB;
                EXPECT_EQ(row.text(s), expected) << row.what << " in " << zoneId << ", " << locale;
            }
        }
    }
}

using DayForm = DateWords::Form;
using DayArm = RelativeDayClause::Arm;
using DayReach = RelativeDayClause::Reach;
using DayAbsolute = RelativeDayClause::Absolute;

std::string joined(const std::pair<std::string, std::string>& parts) {
    return parts.first + "|" + parts.second;
}

}  // namespace date_words_test

using namespace date_words_test;

TEST(DateWordsGoldenTest, FixedPatternsFollowTheSameYearRule) {
    checkDays({
        {"monthDay this year",
         [](const DayScene& s) {
             return DateWords::monthDay(s.wall(2026, 3, 9, 10, 0), s.now, s.calendar);
         },
         "Mar 9", "Mar 9"},
        {"monthDay last year",
         [](const DayScene& s) {
             return DateWords::monthDay(s.wall(2025, 12, 24, 10, 0), s.now, s.calendar);
         },
         "Dec 24, 2025", "Dec 24, 2025"},
        {"weekday long",
         [](const DayScene& s) { return DateWords::weekday(s.now, DayForm::longForm, s.calendar); },
         "Thursday", "Thursday"},
        {"weekday short",
         [](const DayScene& s) {
             return DateWords::weekday(s.now, DayForm::shortForm, s.calendar);
         },
         "Thu", "Thu"},
        {"shortWeekdayDate",
         [](const DayScene& s) { return DateWords::shortWeekdayDate(s.now, s.now, s.calendar); },
         "Thu, Mar 5", "Thu, Mar 5"},
        {"shortWeekdayDate last year",
         [](const DayScene& s) {
             return DateWords::shortWeekdayDate(s.wall(2025, 12, 24, 9, 0), s.now, s.calendar);
         },
         "Wed, Dec 24, 2025", "Wed, Dec 24, 2025"},
        {"longWeekdayDate",
         [](const DayScene& s) { return DateWords::longWeekdayDate(s.now, s.now, s.calendar); },
         "Thursday, March 5", "Thursday, March 5"},
        {"longWeekdayDate last year",
         [](const DayScene& s) {
             return DateWords::longWeekdayDate(s.wall(2025, 12, 24, 9, 0), s.now, s.calendar);
         },
         "Wednesday, December 24, 2025", "Wednesday, December 24, 2025"},
        {"dayNumber", [](const DayScene& s) { return DateWords::dayNumber(s.now, s.calendar); },
         "5", "5"},
        {"year", [](const DayScene& s) { return DateWords::year(s.now, s.calendar); }, "2026",
         "2026"},
        {"month long",
         [](const DayScene& s) { return DateWords::month(s.now, DayForm::longForm, s.calendar); },
         "March", "March"},
        {"month short",
         [](const DayScene& s) { return DateWords::month(s.now, DayForm::shortForm, s.calendar); },
         "Mar", "Mar"},
        {"monthYear", [](const DayScene& s) { return DateWords::monthYear(s.now, s.calendar); },
         "March 2026", "March 2026"},
        {"shortMonthYear",
         [](const DayScene& s) { return DateWords::shortMonthYear(s.now, s.calendar); }, "Mar 2026",
         "Mar 2026"},
        // A late instant on 31 December of last year, seen on 1 January, carries its year.
        {"monthDay across new year",
         [](const DayScene& s) {
             return DateWords::monthDay(s.wall(2025, 12, 31, 23, 30), s.wall(2026, 1, 1, 0, 10),
                                        s.calendar);
         },
         "Dec 31, 2025", "Dec 31, 2025"},
        {"monthDay on new year's eve",
         [](const DayScene& s) {
             return DateWords::monthDay(s.wall(2025, 12, 31, 23, 30), s.wall(2025, 12, 31, 8, 0),
                                        s.calendar);
         },
         "Dec 31", "Dec 31"},
    });
}

TEST(DateWordsGoldenTest, StyleShapesFollowTheLocaleAndClockTextsHavePlainSpaces) {
    checkDays({
        {"mediumDate", [](const DayScene& s) { return DateWords::mediumDate(s.now, s.calendar); },
         "Mar 5, 2026", "5 Mar 2026"},
        // The locale data decide the joint between date and time: ICU's is a comma.
        {"mediumDateTime",
         [](const DayScene& s) { return DateWords::mediumDateTime(s.now, s.calendar); },
         "Mar 5, 2026, 2:05 PM", "5 Mar 2026, 14:05"},
    });
}

TEST(DateWordsGoldenTest, DayRangesAndPairs) {
    checkDays({
        {"same month",
         [](const DayScene& s) {
             return DateWords::dayRange(s.now, s.wall(2026, 3, 9, 9, 0), s.calendar);
         },
         "Mar 5 \u2013 9", "Mar 5 \u2013 9"},
        {"two months",
         [](const DayScene& s) {
             return DateWords::dayRange(s.wall(2026, 3, 30, 9, 0), s.wall(2026, 4, 2, 9, 0),
                                        s.calendar);
         },
         "Mar 30 \u2013 Apr 2", "Mar 30 \u2013 Apr 2"},
        {"same month name, other year",
         [](const DayScene& s) {
             return DateWords::dayRange(s.now, s.wall(2027, 3, 5, 9, 0), s.calendar);
         },
         "Mar 5 \u2013 Mar 5", "Mar 5 \u2013 Mar 5"},
        {"dayRangeAndYear",
         [](const DayScene& s) {
             return joined(DateWords::dayRangeAndYear(s.now, s.wall(2026, 3, 9, 9, 0), s.calendar));
         },
         "Mar 5 \u2013 9 |2026", "Mar 5 \u2013 9 |2026"},
        {"monthAndYear",
         [](const DayScene& s) { return joined(DateWords::monthAndYear(s.now, s.calendar)); },
         "March |2026", "March |2026"},
        {"dayHeaderParts",
         [](const DayScene& s) {
             return joined(DateWords::dayHeaderParts(s.now, s.now, s.calendar));
         },
         "Thursday, |March 5", "Thursday, |March 5"},
        // Only the header parts honour a locale of their own.
        {"dayHeaderParts in German",
         [](const DayScene& s) {
             return joined(DateWords::dayHeaderParts(s.now, s.now, s.calendar, "de_DE"));
         },
         "Donnerstag, |M\u00e4rz 5", "Donnerstag, |M\u00e4rz 5"},
        {"a German calendar still writes the user's words",
         [](const DayScene& s) {
             return DateWords::weekday(s.now, DayForm::longForm, s.calendar.withLocale("de_DE"));
         },
         "Thursday", "Thursday"},
    });
}

TEST(DateWordsGoldenTest, RelativeDayTextAndMeetingDay) {
    const auto standard = [](const DayScene& s, std::int64_t instant, DayReach reach,
                             DayAbsolute absolute) {
        return RelativeDayClause::text(instant, s.now, s.calendar,
                                       RelativeDayClause::Words::standard(), reach,
                                       DayForm::longForm, absolute);
    };
    checkDays({
        {"today",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 5, 23, 59), DayReach::none,
                             DayAbsolute::absoluteDay);
         },
         "Today", "Today"},
        {"tomorrow",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 6, 0, 0), DayReach::none, DayAbsolute::absoluteDay);
         },
         "Tomorrow", "Tomorrow"},
        {"yesterday",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 4, 12, 0), DayReach::sixDays,
                             DayAbsolute::absoluteDay);
         },
         "Yesterday", "Yesterday"},
        {"weekday ahead across the clock change",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 9, 8, 0), DayReach::sixDaysAhead,
                             DayAbsolute::absoluteDay);
         },
         "Monday", "Monday"},
        {"lower-case words",
         [](const DayScene& s) {
             return RelativeDayClause::text(s.wall(2026, 3, 6, 9, 0), s.now, s.calendar,
                                            RelativeDayClause::Words::lowercase(), DayReach::none,
                                            DayForm::longForm, DayAbsolute::absoluteDay);
         },
         "tomorrow", "tomorrow"},
        {"short weekday",
         [](const DayScene& s) {
             return RelativeDayClause::text(s.wall(2026, 3, 2, 9, 0), s.now, s.calendar,
                                            RelativeDayClause::Words::standard(), DayReach::sixDays,
                                            DayForm::shortForm, DayAbsolute::absoluteDay);
         },
         "Mon", "Mon"},
        {"absolute day",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 12, 9, 0), DayReach::sixDays,
                             DayAbsolute::absoluteDay);
         },
         "Mar 12", "Mar 12"},
        {"weekday date",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 12, 9, 0), DayReach::sixDays,
                             DayAbsolute::weekdayDate);
         },
         "Thu, Mar 12", "Thu, Mar 12"},
        {"day header",
         [&](const DayScene& s) {
             return standard(s, s.wall(2026, 3, 12, 9, 0), DayReach::sixDays,
                             DayAbsolute::dayHeader);
         },
         "Thursday, March 12", "Thursday, March 12"},
        {"meeting: none",
         [](const DayScene& s) { return meetingDayText(std::nullopt, s.now, s.calendar); }, "", ""},
        {"meeting: today",
         [](const DayScene& s) {
             return meetingDayText(s.wall(2026, 3, 5, 0, 0), s.now, s.calendar);
         },
         "Today", "Today"},
        {"meeting: yesterday",
         [](const DayScene& s) {
             return meetingDayText(s.wall(2026, 3, 4, 0, 0), s.now, s.calendar);
         },
         "Yesterday", "Yesterday"},
        {"meeting: next week",
         [](const DayScene& s) {
             return meetingDayText(s.wall(2026, 3, 12, 10, 0), s.now, s.calendar);
         },
         "Thursday, March 12", "Thursday, March 12"},
        {"meeting: last year",
         [](const DayScene& s) {
             return meetingDayText(s.wall(2025, 12, 24, 10, 0), s.now, s.calendar);
         },
         "Wednesday, December 24, 2025", "Wednesday, December 24, 2025"},
    });
}

TEST(RelativeDayClauseTest, OffsetsCountCalendarDaysNotDayLengths) {
    for (const char* zoneId : dayZones) {
        const DayScene s = dayScene(zoneId);
        EXPECT_EQ(RelativeDayClause::dayOffset(s.wall(2026, 3, 5, 23, 59), s.wall(2026, 3, 5, 0, 1),
                                               s.calendar),
                  0);
        EXPECT_EQ(RelativeDayClause::dayOffset(s.wall(2026, 3, 6, 0, 0), s.now, s.calendar), 1);
        // Sunday 8 March is 23 hours long in New York: still one day after the Saturday.
        EXPECT_EQ(RelativeDayClause::dayOffset(s.wall(2026, 3, 8, 23, 30),
                                               s.wall(2026, 3, 7, 23, 45), s.calendar),
                  1);
        EXPECT_EQ(RelativeDayClause::dayOffset(s.wall(2026, 3, 9, 0, 30),
                                               s.wall(2026, 3, 7, 23, 45), s.calendar),
                  2);
        EXPECT_EQ(RelativeDayClause::dayOffset(s.wall(2026, 2, 26, 9, 0), s.now, s.calendar), -7);
    }
}

TEST(RelativeDayClauseTest, ArmsByOffsetAndReach) {
    struct Case {
        int offset;
        DayArm none;
        DayArm sixDays;
        DayArm sixDaysAhead;
    };
    const Case cases[] = {
        {0, DayArm::today, DayArm::today, DayArm::today},
        {1, DayArm::tomorrow, DayArm::tomorrow, DayArm::tomorrow},
        {-1, DayArm::yesterday, DayArm::yesterday, DayArm::absolute},
        {2, DayArm::absolute, DayArm::weekday, DayArm::weekday},
        {6, DayArm::absolute, DayArm::weekday, DayArm::weekday},
        {-2, DayArm::absolute, DayArm::weekday, DayArm::absolute},
        {-6, DayArm::absolute, DayArm::weekday, DayArm::absolute},
        {7, DayArm::absolute, DayArm::absolute, DayArm::absolute},
        {-7, DayArm::absolute, DayArm::absolute, DayArm::absolute},
    };
    const DayScene s = dayScene("America/New_York");
    for (const auto& c : cases) {
        const auto day = s.calendar.calendar.addingDays(s.now, c.offset);
        ASSERT_TRUE(day.has_value());
        EXPECT_EQ(RelativeDayClause::arm(*day, s.now, s.calendar, DayReach::none), c.none)
            << c.offset;
        EXPECT_EQ(RelativeDayClause::arm(*day, s.now, s.calendar, DayReach::sixDays), c.sixDays)
            << c.offset;
        EXPECT_EQ(RelativeDayClause::arm(*day, s.now, s.calendar, DayReach::sixDaysAhead),
                  c.sixDaysAhead)
            << c.offset;
    }
}
