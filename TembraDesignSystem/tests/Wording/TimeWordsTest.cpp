#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraDesignSystem/Wording/AnalyticsDisplay.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::WordingTesting;

namespace time_words_test {

const char* const clockZones[] = {"America/New_York", "Europe/Berlin"};

using ClockStyle = TimeWords::ClockStyle;
using RangeStyle = TimeWords::RangeStyle;

struct ClockCase {
    int hour;
    int minute;
    ClockStyle style;
    std::string enUS;
    std::string enGB;
};

struct RangeCase {
    int startHour, startMinute;
    std::optional<std::pair<int, int>> end;
    RangeStyle style;
    std::string enUS;
    std::string enGB;
};

struct CountCase {
    std::int64_t value;
    std::string expected;
};

}  // namespace time_words_test

using namespace time_words_test;

TEST(TimeWordsGoldenTest, FiveClockStylesInTwelveAndTwentyFourHourLocales) {
    const ClockCase cases[] = {
        {14, 5, ClockStyle::standard, "2:05 PM", "14:05"},
        {14, 5, ClockStyle::bare, "2:05", "14:05"},
        {14, 5, ClockStyle::meridiemOnly, "PM", ""},
        {14, 5, ClockStyle::hour, "2 PM", "14"},
        {14, 5, ClockStyle::compact, "2:05p", "14:05"},
        {14, 0, ClockStyle::standard, "2:00 PM", "14:00"},
        {14, 0, ClockStyle::bare, "2:00", "14:00"},
        {14, 0, ClockStyle::meridiemOnly, "PM", ""},
        {14, 0, ClockStyle::hour, "2 PM", "14"},
        {14, 0, ClockStyle::compact, "2p", "14"},
        {9, 0, ClockStyle::compact, "9a", "09"},
        {0, 30, ClockStyle::standard, "12:30 AM", "00:30"},
    };
    for (const char* zoneId : clockZones) {
        const auto calendar = zone(zoneId);
        for (const auto& c : cases) {
            const auto instant = at(calendar, 2026, 3, 5, c.hour, c.minute);
            const auto us = TimeWords::clock(instant, calendar, c.style, "en_US");
            const auto gb = TimeWords::clock(instant, calendar, c.style, "en_GB");
            EXPECT_EQ(us, c.enUS) << zoneId << " " << c.hour << ":" << c.minute;
            EXPECT_EQ(gb, c.enGB) << zoneId << " " << c.hour << ":" << c.minute;
            EXPECT_FALSE(hasSpecialSpace(us) || hasSpecialSpace(gb));
        }
    }
}

TEST(TimeWordsGoldenTest, FourRangeStylesWithTheEnDash) {
    const RangeCase cases[] = {
        {14, 5, std::pair{15, 30}, RangeStyle::full, "2:05 PM \u2013 3:30 PM",
         "14:05 \u2013 15:30"},
        {14, 5, std::pair{15, 30}, RangeStyle::tight, "2:05\u20133:30 PM", "14:05\u201315:30"},
        {14, 5, std::pair{15, 30}, RangeStyle::spaced, "2:05 \u2013 3:30 PM", "14:05 \u2013 15:30"},
        {14, 5, std::pair{15, 30}, RangeStyle::bare, "2:05 \u2013 3:30", "14:05 \u2013 15:30"},
        {11, 0, std::pair{13, 0}, RangeStyle::full, "11:00 AM \u2013 1:00 PM",
         "11:00 \u2013 13:00"},
        {11, 0, std::pair{13, 0}, RangeStyle::tight, "11:00 AM\u20131:00 PM", "11:00\u201313:00"},
        {11, 0, std::pair{13, 0}, RangeStyle::spaced, "11:00 \u2013 1:00 PM", "11:00 \u2013 13:00"},
        {11, 0, std::pair{13, 0}, RangeStyle::bare, "11:00 \u2013 1:00", "11:00 \u2013 13:00"},
        {14, 5, std::nullopt, RangeStyle::spaced, "2:05 PM", "14:05"},
        {14, 5, std::nullopt, RangeStyle::full, "2:05 PM", "14:05"},
        {14, 5, std::nullopt, RangeStyle::bare, "2:05", "14:05"},
    };
    for (const char* zoneId : clockZones) {
        const auto calendar = zone(zoneId);
        for (const auto& c : cases) {
            const auto start = at(calendar, 2026, 3, 5, c.startHour, c.startMinute);
            std::optional<std::int64_t> end;
            if (c.end) {
                end = at(calendar, 2026, 3, 5, c.end->first, c.end->second);
            }
            const auto us = TimeWords::range(start, end, calendar, c.style, "en_US");
            const auto gb = TimeWords::range(start, end, calendar, c.style, "en_GB");
            EXPECT_EQ(us, c.enUS) << zoneId;
            EXPECT_EQ(gb, c.enGB) << zoneId;
            EXPECT_FALSE(hasSpecialSpace(us) || hasSpecialSpace(gb));
        }
    }
}

TEST(TimeWordsTest, PartsSplitTheMarkerAndReferenceTimesLandOnTheFirstOfJanuary2001) {
    const auto calendar = zone("America/New_York");
    const auto instant = at(calendar, 2026, 3, 5, 14, 5);
    EXPECT_EQ(TimeWords::parts(instant, calendar, "en_US", false),
              (TimeWords::Parts{"2:05 PM", "2:05", "PM", TimeWords::Placement::suffix}));
    EXPECT_EQ(TimeWords::parts(instant, calendar, "en_GB", false),
              (TimeWords::Parts{"14:05", "14:05", "", TimeWords::Placement::none}));
    // Korean puts the day period before the digits.
    const auto korean = TimeWords::parts(instant, calendar, "ko_KR", false);
    EXPECT_EQ(korean.placement, TimeWords::Placement::prefix);
    EXPECT_EQ(TimeWords::clock(instant, calendar, ClockStyle::compact, "ko_KR").rfind("2:05"),
              TimeWords::clock(instant, calendar, ClockStyle::compact, "ko_KR").size() - 4);

    EXPECT_EQ(TimeWords::referenceMs(9 * 60 + 30, calendar), at(calendar, 2001, 1, 1, 9, 30));
    EXPECT_EQ(TimeWords::referenceMs(0, calendar), at(calendar, 2001, 1, 1, 0, 0));
    EXPECT_EQ(TimeWords::referenceMs(-1, calendar), std::nullopt);
    EXPECT_EQ(TimeWords::referenceMs(24 * 60, calendar), std::nullopt);
}

TEST(DurationWordsGoldenTest, MinutesSecondsAndRoundedMinutes) {
    const CountCase minutes[] = {{59, "59 min"}, {60, "1 hr"}, {61, "1 hr 1 min"},
                                 {-5, "0 min"},  {0, "0 min"}, {150, "2 hr 30 min"},
                                 {1440, "24 hr"}};
    for (const auto& c : minutes) {
        EXPECT_EQ(DurationWords::minutes(c.value), c.expected) << c.value;
    }
    const CountCase seconds[] = {{59, "59 sec"},          {60, "1 min"},  {61, "1 min 1 sec"},
                                 {3599, "59 min 59 sec"}, {3600, "1 hr"}, {3661, "1 hr 1 min"},
                                 {-3, "0 sec"},           {7200, "2 hr"}};
    for (const auto& c : seconds) {
        EXPECT_EQ(DurationWords::seconds(c.value), c.expected) << c.value;
    }
    const CountCase rounded[] = {{0, "1 min"},  {29, "1 min"},   {89, "1 min"},
                                 {90, "2 min"}, {-600, "1 min"}, {5400, "1 hr 30 min"}};
    for (const auto& c : rounded) {
        EXPECT_EQ(DurationWords::roundedMinutes(c.value), c.expected) << c.value;
    }
}

TEST(RelativeIntervalGoldenTest, SpansAheadAndBehind) {
    EXPECT_EQ(RelativeInterval::futureWords(0), "now");
    EXPECT_EQ(RelativeInterval::futureWords(5), "in 5 min");
    EXPECT_EQ(RelativeInterval::pastWords(90), "1 hr 30 min ago");
    EXPECT_EQ(RelativeInterval::pastWords(-3), "now");
    EXPECT_EQ(RelativeInterval::nowText(), "now");
    // Rounded up: a millisecond ahead is a minute, one minute and a millisecond are two.
    EXPECT_EQ(RelativeInterval::minutesUntil(1'000'001, 1'000'000), 1);
    EXPECT_EQ(RelativeInterval::minutesUntil(1'060'000, 1'000'000), 1);
    EXPECT_EQ(RelativeInterval::minutesUntil(1'060'001, 1'000'000), 2);
    EXPECT_EQ(RelativeInterval::minutesUntil(940'000, 1'000'000), -1);
    EXPECT_EQ(RelativeInterval::untilText(std::nullopt, 0), "now");
    EXPECT_EQ(RelativeInterval::untilText(1'000'000 + 45 * 60'000, 1'000'000), "in 45 min");
}

TEST(AnalyticsDisplayGoldenTest, DaysCountdownsAndSinceTexts) {
    for (const char* zoneId : clockZones) {
        const auto calendar = zone(zoneId);
        const bool newYork = std::string(zoneId) == "America/New_York";
        const auto now = at(calendar, 2026, 3, 5, 14, 5);
        const auto wall = [&](int month, int day, int hour, int minute) {
            return at(calendar, 2026, month, day, hour, minute);
        };
        const std::vector<std::pair<std::string, std::string>> rows = {
            {AnalyticsDisplay::relativeDay(std::nullopt, now, calendar), "\u2014"},
            {AnalyticsDisplay::relativeDay(wall(3, 5, 8, 0), now, calendar), "Today"},
            {AnalyticsDisplay::relativeDay(wall(3, 2, 8, 0), now, calendar), "Monday"},
            {AnalyticsDisplay::relativeDay(wall(3, 4, 8, 0), now, calendar), "Yesterday"},
            {AnalyticsDisplay::relativeDay(wall(3, 15, 8, 0), now, calendar), "Mar 15"},
            {AnalyticsDisplay::countdown(std::nullopt, now, calendar), ""},
            {AnalyticsDisplay::countdown(now + 1000, now, calendar), "in 1 min"},
            {AnalyticsDisplay::countdown(now - 60'000, now, calendar), "now"},
            {AnalyticsDisplay::countdown(now, now, calendar), "now"},
            {AnalyticsDisplay::countdown(wall(3, 5, 17, 35), now, calendar), "in 3 hr 30 min"},
            {AnalyticsDisplay::countdown(now + 24 * 3'600'000LL, now, calendar), "in 1 day"},
            {AnalyticsDisplay::countdown(wall(3, 8, 14, 5), now, calendar), "in 3 days"},
            {AnalyticsDisplay::countdown(wall(3, 20, 14, 5), now, calendar), "Mar 20"},
            // Saturday noon to Sunday noon: 23 hours where the clocks move on Sunday.
            {AnalyticsDisplay::countdown(wall(3, 8, 12, 0), wall(3, 7, 12, 0), calendar),
             newYork ? "in 23 hr" : "in 1 day"},
            {AnalyticsDisplay::sinceText(std::nullopt, now, calendar), "\u2014"},
            {AnalyticsDisplay::sinceText(wall(3, 5, 12, 5), now, calendar), "2 hr ago"},
            {AnalyticsDisplay::sinceText(wall(3, 5, 14, 4), now, calendar), "1 min ago"},
            {AnalyticsDisplay::sinceText(wall(3, 5, 18, 0), now, calendar), "now"},
            {AnalyticsDisplay::sinceText(wall(3, 4, 23, 0), now, calendar), "Yesterday"},
            {AnalyticsDisplay::durationText(0), "0 min"},
            {AnalyticsDisplay::durationText(-20), "0 min"},
            {AnalyticsDisplay::durationText(1), "1 min"},
            {AnalyticsDisplay::durationText(3 * 3600 + 40), "3 hr 1 min"},
            {AnalyticsDisplay::hoursDecimal(5400), "1.5"},
            {AnalyticsDisplay::hoursDecimal(0), "0.0"},
            {AnalyticsDisplay::hoursLabel(2.04), "2 hr"},
            {AnalyticsDisplay::hoursLabel(2.05), "2.1 hr"},
            {AnalyticsDisplay::hoursLabel(0.96), "1 hr"},
            {AnalyticsDisplay::hoursLabel(2.5), "2.5 hr"},
            {AnalyticsDisplay::hoursLabel(-0.04), "0 hr"},
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, rows[i].second) << "row " << i << " in " << zoneId;
        }
    }
}

TEST(AnalyticsDisplayTest, DayAndWeekBoundsFollowTheZoneAndTheLocale) {
    const auto newYork = zone("America/New_York");
    const auto berlin = zone("Europe/Berlin");
    const auto sunday = at(newYork, 2026, 3, 8, 15, 0);
    const auto [nyStart, nyEnd] = AnalyticsDisplay::dayBoundsMs(sunday, newYork);
    EXPECT_EQ(nyStart, at(newYork, 2026, 3, 8, 0, 0));
    EXPECT_EQ(nyEnd - nyStart, 23 * 3'600'000LL);
    const auto [bStart, bEnd] =
        AnalyticsDisplay::dayBoundsMs(at(berlin, 2026, 3, 8, 15, 0), berlin);
    EXPECT_EQ(bEnd - bStart, 24 * 3'600'000LL);
    EXPECT_EQ(AnalyticsDisplay::dayBoundsMs(at(berlin, 2026, 3, 29, 12, 0), berlin).second -
                  AnalyticsDisplay::dayBoundsMs(at(berlin, 2026, 3, 29, 12, 0), berlin).first,
              23 * 3'600'000LL);

    const auto thursday = at(newYork, 2026, 3, 5, 14, 5);
    const auto us = AnalyticsDisplay::weekBoundsMs(thursday, newYork.withLocale("en_US"));
    EXPECT_EQ(us.first, at(newYork, 2026, 3, 1, 0, 0));
    EXPECT_EQ(us.second, at(newYork, 2026, 3, 8, 0, 0));
    const auto gb = AnalyticsDisplay::weekBoundsMs(thursday, newYork.withLocale("en_GB"));
    EXPECT_EQ(gb.first, at(newYork, 2026, 3, 2, 0, 0));
    EXPECT_EQ(gb.second, at(newYork, 2026, 3, 9, 0, 0));
}
