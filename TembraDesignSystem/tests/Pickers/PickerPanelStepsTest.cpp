#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TembraDesignSystem/Pickers/PickerPanel.h"

namespace picker_panel_steps_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::PickerPanelSteps;

// Instants in Berlin and Auckland, worked out independently of ICU.
constexpr std::int64_t feb1 = 1769900400000, aug1 = 1785535200000, jan1 = 1767222000000;
constexpr std::int64_t mar10at164530 = 1773157530000;
constexpr std::int64_t mar14 = 1773442800000, mar14at1645 = 1773503100000;
constexpr std::int64_t mar10at0015 = 1773098100000, mar10at1215 = 1773141300000;
constexpr std::int64_t mar10at1240 = 1773142800000, mar10at0040 = 1773099600000;
constexpr std::int64_t mar29 = 1774738800000, mar30 = 1774821600000, mar31 = 1774908000000;
constexpr std::int64_t hourMs = 3'600'000;

PickerPanelCalendar berlin() {
    return *PickerPanelCalendar::inTimeZone("Europe/Berlin");
}

TEST(PickerPanelStepsTest, MonthCellsStartOnTheFirstWeekdayWithoutTrailingBlanks) {
    struct Case {
        std::string name;
        std::int64_t month;
        std::size_t blanks;
        std::size_t days;
        std::size_t rows;
    };
    const std::vector<Case> cases{{"February 2026 starts on a Sunday", feb1, 0, 28, 4},
                                  {"August 2026 starts on a Saturday", aug1, 6, 31, 6},
                                  {"January 2026 starts on a Thursday", jan1, 4, 31, 5}};
    for (const auto& c : cases) {
        // Any instant inside the month gives the same grid.
        const auto cells = monthCells(c.month + 40 * hourMs, berlin());
        std::size_t blanks = 0;
        while (blanks < cells.size() && !cells[blanks])
            ++blanks;
        EXPECT_EQ(blanks, c.blanks) << c.name;
        EXPECT_EQ(cells.size() - blanks, c.days) << c.name;
        EXPECT_EQ((cells.size() + 6) / 7, c.rows) << c.name;
        ASSERT_TRUE(cells[blanks]) << c.name;
        EXPECT_EQ(*cells[blanks], c.month) << c.name;
    }
}

TEST(PickerPanelStepsTest, DayCellsAreCalendarDayStartsAcrossTheSpringClockChange) {
    const auto cells = monthCells(mar29, berlin());
    const auto blanks = cells.size() - 31;
    ASSERT_TRUE(cells[blanks + 28] && cells[blanks + 29] && cells[blanks + 30]);
    EXPECT_EQ(*cells[blanks + 28], mar29);
    EXPECT_EQ(*cells[blanks + 29], mar30) << "29 March has 23 hours";
    EXPECT_EQ(*cells[blanks + 30], mar31);
}

TEST(PickerPanelStepsTest, PickingADayStoresMidnightOrKeepsTheWorkingTimeWithoutSeconds) {
    EXPECT_EQ(selectDay(mar10at164530, mar14, false, berlin()), mar14);
    EXPECT_EQ(selectDay(mar10at164530, mar14, true, berlin()), mar14at1645);
    EXPECT_EQ(selectDay(mar10at164530, mar14 + 5 * hourMs, false, berlin()), mar14);
}

TEST(PickerPanelStepsTest, TwelveHourRowReadsAndWritesTheWorkingTime) {
    const auto cal = berlin();
    EXPECT_EQ(hourSelection(mar10at0015, cal), 12);
    EXPECT_EQ(dayHalfSelection(mar10at0015, cal), DayHalf::ante);
    EXPECT_EQ(hourSelection(mar10at1240, cal), 12);
    EXPECT_EQ(dayHalfSelection(mar10at1240, cal), DayHalf::post);
    EXPECT_EQ(hourSelection(mar10at0015 + 9 * hourMs - 10 * 60'000, cal), 9);  // 09:05
    EXPECT_EQ(minuteSelection(mar10at0015 + 9 * hourMs - 10 * 60'000, cal), 5);

    struct Case {
        std::string name;
        std::optional<std::int64_t> got, expected;
    };
    const std::vector<Case> cases{
        {"00:15 to PM", writeDayHalf(mar10at0015, DayHalf::post, cal), mar10at1215},
        {"12:40 to AM", writeDayHalf(mar10at1240, DayHalf::ante, cal), mar10at0040},
        {"same half changes nothing", writeDayHalf(mar10at1240, DayHalf::post, cal), mar10at1240},
        {"hour 12 in the afternoon", writeHour(mar10at1215 + 2 * hourMs, 12, cal), mar10at1215},
        {"hour 12 in the morning", writeHour(mar10at0015 + 3 * hourMs, 12, cal), mar10at0015},
        {"minute keeps the hour", writeMinute(mar10at1215, 40, cal), mar10at1240},
        {"seconds are dropped", writeMinute(mar10at164530, 45, cal), mar10at164530 - 30'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

TEST(PickerPanelStepsTest, MinuteMarksHoldTheWorkingMinuteInItsPlace) {
    const std::vector<int> plain{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
    EXPECT_EQ(minuteMarks(10), plain);
    EXPECT_EQ(minuteMarks(0), plain);
    const auto withSeven = minuteMarks(7);
    ASSERT_EQ(withSeven.size(), 13u);
    EXPECT_EQ((std::vector<int>(withSeven.begin(), withSeven.begin() + 4)),
              (std::vector<int>{0, 5, 7, 10}));
    EXPECT_EQ(minuteMarks(59).back(), 59);
}

TEST(PickerPanelStepsTest, AZoneTenHoursAheadPicksItsOwnDays) {
    // 10 June 20:00 in Berlin is 11 June 06:00 in Auckland.
    constexpr std::int64_t berlinEvening = 1781114400000;
    constexpr std::int64_t aucklandJune11 = 1781092800000, aucklandJune13 = 1781265600000;
    const auto auckland = *PickerPanelCalendar::inTimeZone("Pacific/Auckland");
    EXPECT_EQ(auckland.parts(berlinEvening)->day, 11);
    EXPECT_EQ(berlin().parts(berlinEvening)->day, 10);
    const auto cells = monthCells(berlinEvening, auckland);
    const auto blanks = cells.size() - 30;
    EXPECT_EQ(cells[blanks + 10], aucklandJune11);
    EXPECT_EQ(selectDay(berlinEvening, aucklandJune13, false, auckland), aucklandJune13);
}

TEST(PickerPanelStepsTest, MonthStepsLandOnTheFirstOfTheMonth) {
    const auto cal = berlin();
    const auto back = cal.addingMonths(mar29 + 12 * hourMs, -1);
    ASSERT_TRUE(back);
    EXPECT_EQ(cal.monthStart(*back), feb1);
    EXPECT_FALSE(PickerPanelCalendar::inTimeZone("Nowhere/Nothing"));
}

}  // namespace picker_panel_steps_test
