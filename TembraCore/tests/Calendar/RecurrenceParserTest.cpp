#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/RecurrenceParser.h"

namespace RecurrenceParser = TembraCore::RecurrenceParser;

TEST(RecurrenceParser, WordsTheFirstRuleLine) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::string> phrase;
    };
    const std::vector<Case> cases = {
        {{"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"}, "Weekly on Mon, Wed"},
        {{"rrule:freq=weekly;byday=mo,we"}, "Weekly on Mon, Wed"},
        {{"RRULE:FREQ=DAILY;INTERVAL=1"}, "Daily"},
        {{"RRULE:FREQ=DAILY;INTERVAL=0"}, std::nullopt},
        {{"RRULE:FREQ=DAILY;INTERVAL=-2"}, std::nullopt},
        {{"RRULE:FREQ=DAILY;INTERVAL=x"}, "Daily"},
        {{"RRULE:FREQ=DAILY;INTERVAL=99999999999999999999"}, "Daily"},
        {{"RRULE:FREQ=DAILY;INTERVAL=+3"}, "Every 3 days"},
        {{"RRULE:FREQ=DAILY;INTERVAL=+-3"}, "Daily"},
        {{"RRULE:FREQ=DAILY;INTERVAL=2;INTERVAL=4"}, "Every 4 days"},
        {{"RRULE:FREQ=DAILY;INTERVAL="}, "Daily"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=-1FR"}, "Monthly on the last Friday"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=-2FR"}, "Monthly on the 2nd Friday"},
        {{"RRULE:FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR"}, "Every 3 months on the last Friday"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=2TU"}, "Monthly on the 2nd Tuesday"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=2TU,4TU"}, "Monthly"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=TU"}, "Monthly"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=0TU"}, "Monthly"},
        {{"RRULE:FREQ=MONTHLY;BYDAY=2XX"}, "Monthly"},
        {{"RRULE:FREQ=WEEKLY;BYDAY=1MO"}, "Weekly"},
        {{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,,WE,FR"}, "Every 2 weeks on Mon, Wed, Fri"},
        {{"RRULE:FREQ=YEARLY;INTERVAL=2"}, "Every 2 years"},
        {{"RRULE:FREQ=HOURLY"}, std::nullopt},
        {{"RRULE:INTERVAL=2"}, std::nullopt},
        {{"RRULE:"}, std::nullopt},
        {{"RRULE:FREQ=HOURLY", "RRULE:FREQ=DAILY"}, std::nullopt},
        {{"EXDATE:20260305T090000Z", "RRULE:FREQ=DAILY"}, "Daily"},
        {{"EXDATE:20260305T090000Z"}, std::nullopt},
        {{}, std::nullopt},
        // The rule lines of the calendar fixtures.
        {{"RRULE:FREQ=WEEKLY;WKST=SU;UNTIL=20170814T045959Z;BYDAY=TH"}, "Weekly on Thu"},
        {{"RRULE:FREQ=WEEKLY;BYDAY=MO,FR;INTERVAL=5;UNTIL=20130130T230000Z"},
         "Every 5 weeks on Mon, Fri"},
        {{"RRULE:FREQ=YEARLY"}, "Yearly"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecurrenceParser::describe(c.lines), c.phrase)
            << (c.lines.empty() ? "(none)" : c.lines.front());
}

TEST(RecurrenceParser, OrdinalsAndStoredJSON) {
    struct Case {
        const char* byDay;
        const char* phrase;
    };
    const std::vector<Case> ordinals = {
        {"1MO", "Monthly on the 1st Monday"},     {"3WE", "Monthly on the 3rd Wednesday"},
        {"4SA", "Monthly on the 4th Saturday"},   {"11SU", "Monthly on the 11th Sunday"},
        {"12SU", "Monthly on the 12th Sunday"},   {"13SU", "Monthly on the 13th Sunday"},
        {"21TH", "Monthly on the 21st Thursday"}, {"22TH", "Monthly on the 22nd Thursday"},
        {"23TH", "Monthly on the 23rd Thursday"}, {"111TH", "Monthly on the 111th Thursday"},
        {"+1MO", "Monthly on the 1st Monday"},
    };
    for (const auto& c : ordinals)
        EXPECT_EQ(RecurrenceParser::describe(
                      std::vector<std::string>{std::string("RRULE:FREQ=MONTHLY;BYDAY=") + c.byDay}),
                  c.phrase)
            << c.byDay;

    EXPECT_EQ(RecurrenceParser::describe(std::optional<std::string>(
                  R"(["EXDATE:20260305T090000Z","RRULE:FREQ=WEEKLY;BYDAY=TH"])")),
              "Weekly on Thu");
    for (const std::optional<std::string>& text :
         {std::optional<std::string>("[]"), std::optional<std::string>("not json"),
          std::optional<std::string>(R"(["RRULE:FREQ=DAILY",3])"),
          std::optional<std::string>(R"({"rule":"RRULE:FREQ=DAILY"})"),
          std::optional<std::string>(std::nullopt)})
        EXPECT_EQ(RecurrenceParser::describe(text), std::nullopt) << text.value_or("(absent)");
}
