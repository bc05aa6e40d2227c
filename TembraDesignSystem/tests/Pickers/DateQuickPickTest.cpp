#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TembraDesignSystem/Pickers/DateQuickPick.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace date_quick_pick_test {

using namespace TembraDesignSystem;
using TembraCore::GregorianCalendar;

constexpr std::int64_t hourMs = 3'600'000;

TEST(DateQuickPickTest, TodayAndTomorrowAreCalendarDayStartsEvenAcrossClockChanges) {
    struct Case {
        std::string name;
        std::string zone;
        std::int64_t nowMs;
        std::int64_t today, tomorrow;
        std::int64_t dayLengthHours;
    };
    // Day starts in Berlin and Auckland, worked out independently of ICU.
    const std::vector<Case> cases{
        {"a few ms before midnight", "Europe/Berlin", 1781128800000 - 3, 1781042400000,
         1781128800000, 24},
        {"midnight itself", "Europe/Berlin", 1781128800000, 1781128800000,
         1781128800000 + 24 * hourMs, 24},
        {"spring forward (23 h)", "Europe/Berlin", 1774738800000 + 12 * hourMs, 1774738800000,
         1774821600000, 23},
        {"fall back (25 h)", "Europe/Berlin", 1792879200000 + 20 * hourMs, 1792879200000,
         1792969200000, 25},
        // The same instant (10 June, 23:59:59.997 in Berlin) is already 11 June in Auckland.
        {"another zone, another day", "Pacific/Auckland", 1781128800000 - 3, 1781092800000,
         1781179200000, 24},
    };
    for (const auto& c : cases) {
        const auto calendar = GregorianCalendar::inTimeZone(c.zone);
        ASSERT_TRUE(calendar) << c.zone;
        EXPECT_EQ(quickPickToday(c.nowMs, *calendar), c.today) << c.name;
        EXPECT_EQ(quickPickTomorrow(c.nowMs, *calendar), c.tomorrow) << c.name;
        EXPECT_EQ(c.tomorrow - c.today, c.dayLengthHours * hourMs) << c.name;
    }
}

TEST(DateQuickPickTest, RowButtonsCallTheirOwnCallbacks) {
    std::vector<std::string> calls;
    auto host = Testing::host(
        DateQuickPickRow([&] { calls.push_back("today"); }, [&] { calls.push_back("tomorrow"); }));
    const auto tree = Testing::settled(*host);
    const auto* today = tree.findTag("quickPickToday");
    const auto* tomorrow = tree.findTag("quickPickTomorrow");
    ASSERT_NE(today, nullptr);
    ASSERT_NE(tomorrow, nullptr);
    EXPECT_NE(today->findText("Today"), nullptr);
    EXPECT_NE(tomorrow->findText("Tomorrow"), nullptr);
    EXPECT_DOUBLE_EQ(tomorrow->frame.x - today->frame.maxX(), 8);
    host->click({tomorrow->frame.midX(), tomorrow->frame.midY()});
    host->click({today->frame.midX(), today->frame.midY()});
    EXPECT_EQ(calls, (std::vector<std::string>{"tomorrow", "today"}));
}

}  // namespace date_quick_pick_test
