#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TembraDesignSystem/Pickers/PickerPanel.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace picker_panel_view_test {

using namespace TembraDesignSystem;

constexpr std::int64_t mar10at0905 = 1773129900000;  // Berlin
constexpr std::int64_t mar14 = 1773442800000, mar14at0905 = 1773475500000;
constexpr std::int64_t hourMs = 3'600'000;

struct Scene {
    std::shared_ptr<std::int64_t> value;
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    std::shared_ptr<int> done = std::make_shared<int>(0);

    UI::View panel(bool includesTime, PickerPanelDress dress) const {
        auto v = value;
        auto w = writes;
        auto d = done;
        return PickerPanel({[v] { return *v; },
                            [v, w](std::int64_t next) {
                                *v = next;
                                ++*w;
                            }},
                           includesTime, "Europe/Berlin", dress, [d] { ++*d; });
    }
};

void tap(UI::ViewHost& host, const UI::LaidOutNode* node) {
    ASSERT_NE(node, nullptr);
    host.click({node->frame.midX(), node->frame.midY()});
    host.update();
}

TEST(PickerPanelViewTest, TimeRowShowsTwelveHourFiguresAndMonthStepsWriteNothing) {
    Scene scene{std::make_shared<std::int64_t>(mar10at0905)};
    auto host = Testing::host(scene.panel(true, PickerPanelDress::panel), {400, 600});
    auto tree = Testing::settled(*host);
    ASSERT_NE(tree.findTag("pickerHour"), nullptr);
    EXPECT_EQ(tree.findTag("pickerHour")->text, "9");
    EXPECT_EQ(tree.findTag("pickerMinute")->text, "05");
    EXPECT_NE(tree.findTag("pickerTimeRow"), nullptr);
    EXPECT_NE(tree.findTag("quickPickToday"), nullptr);
    EXPECT_EQ(
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "pickerDaySelected"; }).size(),
        1u);

    const std::string march = tree.findTag("pickerMonthTitle")->text;
    tap(*host, tree.findTag("pickerPrevious"));
    tree = Testing::settled(*host);
    EXPECT_NE(tree.findTag("pickerMonthTitle")->text, march);
    // February 2026 starts on a Sunday: 28 days, no blanks, and no selected day in it.
    EXPECT_EQ(tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "pickerDay"; }).size(),
              28u);
    EXPECT_EQ(*scene.writes, 0);
    EXPECT_EQ(*scene.value, mar10at0905);

    tap(*host, tree.findTag("pickerNext"));
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("pickerMonthTitle")->text, march);
    const auto* fourteenth = tree.find([](const UI::LaidOutNode& n) {
        return n.tag == "pickerDay" && n.findText("14") != nullptr;
    });
    tap(*host, fourteenth);
    EXPECT_EQ(*scene.value, mar14at0905) << "the working time is kept";
    tap(*host, Testing::settled(*host).findTag("pickerDone"));
    EXPECT_EQ(*scene.done, 1);
}

TEST(PickerPanelViewTest, EmbeddedDateOnlyGridFollowsOutsideWritesAndStoresMidnight) {
    Scene scene{std::make_shared<std::int64_t>(mar10at0905)};
    auto host = Testing::host(scene.panel(false, PickerPanelDress::embedded), {400, 600});
    auto tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("pickerTimeRow"), nullptr);
    EXPECT_EQ(tree.findTag("quickPickToday"), nullptr);
    EXPECT_EQ(tree.findTag("pickerDone"), nullptr);
    const auto* fourteenth = tree.find([](const UI::LaidOutNode& n) {
        return n.tag == "pickerDay" && n.findText("14") != nullptr;
    });
    tap(*host, fourteenth);
    EXPECT_EQ(*scene.value, mar14);

    // A value from outside, two months on, moves the grid there.
    *scene.value = mar14 + 61 * 24 * hourMs;
    host->invalidate();
    tree = Testing::settled(*host);
    tree = Testing::settled(*host);
    const auto* selected = tree.findTag("pickerDaySelected");
    ASSERT_NE(selected, nullptr);
    EXPECT_NE(selected->findText("14"), nullptr);
    EXPECT_EQ(tree.findAll([](const UI::LaidOutNode& n) {
                      return n.tag == "pickerDay" || n.tag == "pickerDaySelected";
                  })
                  .size(),
              31u)
        << "May has 31 days";
}

// The day cell at the fourteenth's place keeps its identity across February and March 2026 (both
// start on a Sunday), so a month step shows as its fill running from the selected accent to clear.
TEST(PickerPanelViewTest, MonthStepsEaseOutOnTheHostClockUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        Scene scene{std::make_shared<std::int64_t>(mar14)};
        Theme theme = Theme::light();
        theme.reduceMotion = reduce;
        Async::ManualClock clock;
        auto host = Testing::host(applyTheme(scene.panel(false, PickerPanelDress::panel), theme),
                                  {400, 600}, &clock);
        host->update();
        clock.advance(std::chrono::seconds(1));
        auto fourteenthFill = [&host] {
            const auto tree = host->inspect();
            const auto* day = tree.find([](const UI::LaidOutNode& n) {
                return (n.tag == "pickerDay" || n.tag == "pickerDaySelected") &&
                       n.findText("14") != nullptr;
            });
            const auto* fill =
                day ? day->find([](const UI::LaidOutNode& n) { return n.kind == "Shape"; })
                    : nullptr;
            return fill ? fill->fill : std::nullopt;
        };
        const auto accent = Testing::color(theme.palette.accent);
        ASSERT_EQ(fourteenthFill(), accent);

        tap(*host, host->inspect().findTag("pickerPrevious"));
        clock.advance(std::chrono::milliseconds(60));
        const auto midway = fourteenthFill();
        clock.advance(std::chrono::milliseconds(60));
        const auto end = fourteenthFill();
        ASSERT_TRUE(midway && end);
        EXPECT_EQ(end->opacity, 0) << "February's fourteenth is not the working day";
        if (reduce) {
            EXPECT_EQ(midway->opacity, 0) << "no motion: the month changes at once";
        } else {
            EXPECT_GT(midway->opacity, 0);
            EXPECT_LT(midway->opacity, accent.opacity);
        }
        EXPECT_EQ(*scene.writes, 0);
    }
}

}  // namespace picker_panel_view_test
