#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/TembraTimeSelect.h"
#include "TembraDesignSystem/Wording/DurationWords.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

namespace tembra_time_select_test {

using namespace TembraDesignSystem;

LocalizedCalendar berlin() {
    return *LocalizedCalendar::inTimeZone("Europe/Berlin");
}

std::vector<int> values(const std::vector<SelectOption<int>>& options) {
    std::vector<int> out;
    for (const auto& o : options)
        out.push_back(o.value);
    return out;
}

TEST(TembraTimeSelectTest, ListsQuarterHoursWithTheSelectionInItsPlace) {
    EXPECT_EQ(TimeOfDayOptions::minutes(540).size(), 96u);
    const auto chrono =
        timeSelectOptions(545, std::nullopt, TimeListOrder::chronological(), berlin());
    ASSERT_EQ(chrono.size(), 97u);
    const auto v = values(chrono);
    const auto at = std::find(v.begin(), v.end(), 545) - v.begin();
    EXPECT_EQ(v[at - 1], 540);
    EXPECT_EQ(v[at + 1], 555);
    EXPECT_FALSE(chrono[0].description);

    struct Case {
        std::string name;
        int start, selection;
        int first, last;
    };
    for (const auto& c : std::vector<Case>{{"from 09:00", 540, 600, 555, 540},
                                           {"from 23:45", 1425, 600, 0, 1425},
                                           {"from 09:00 with 09:07", 540, 547, 547, 540},
                                           {"from 09:05, start never added", 545, 600, 555, 540}}) {
        const auto list = values(timeSelectOptions(c.selection, std::nullopt,
                                                   TimeListOrder::forwardFrom(c.start), berlin()));
        EXPECT_EQ(list.front(), c.first) << c.name;
        EXPECT_EQ(list.back(), c.last) << c.name;
        EXPECT_EQ(std::count(list.begin(), list.end(), c.start), c.start % 15 == 0 ? 1 : 0)
            << c.name;
    }
}

TEST(TembraTimeSelectTest, DurationHintsRunForwardFromTheStart) {
    const auto options = timeSelectOptions(600, 540, TimeListOrder::chronological(), berlin());
    auto hint = [&](int minute) -> std::optional<std::string> {
        for (const auto& o : options) {
            if (o.value == minute)
                return o.description ? std::optional(o.description->resolved()) : std::nullopt;
        }
        return std::nullopt;
    };
    EXPECT_EQ(hint(540), std::nullopt);
    EXPECT_EQ(hint(570), DurationWords::minutes(30));
    EXPECT_EQ(hint(660), DurationWords::minutes(120));
    EXPECT_EQ(hint(645), DurationWords::minutes(105));
    EXPECT_EQ(hint(525), DurationWords::minutes(1425));
    EXPECT_EQ(TimeOfDayOptions::durationLabel(1380, 60), DurationWords::minutes(120));
    EXPECT_EQ(TimeOfDayOptions::durationLabel(60, 1380), DurationWords::minutes(1320));
    EXPECT_EQ(TimeOfDayOptions::durationLabel(540, 540), std::nullopt);
    EXPECT_NE(DurationWords::minutes(30), DurationWords::minutes(120));
}

TEST(TembraTimeSelectTest, ClockLabelsFollowTheLocaleAndStayEmptyWithoutAnInstant) {
    WordingTesting::ScopedUserLocale locale("en_US");
    EXPECT_EQ(TimeOfDayOptions::clockLabel(545, berlin()), "9:05 AM");
    EXPECT_EQ(TimeOfDayOptions::clockLabel(2000, berlin()), "");
}

TEST(TembraTimeSelectTest, PanelKeysWrapAndReturnIgnoresAHighlightPastTheList) {
    std::vector<SelectOption<int>> options;
    for (const int m : {0, 15, 30})
        options.push_back(SelectOption<int>::verbatim(m, "t"));
    auto h = std::make_shared<int>(TimeSelectPanel::initialHighlight(options, 30));
    EXPECT_EQ(*h, 2);
    EXPECT_EQ(TimeSelectPanel::initialHighlight(options, 7), 0);
    UI::Binding<int> highlighted{[h] { return *h; }, [h](int v) { *h = v; }};
    std::vector<int> picked;
    auto select = [&picked](int v) { picked.push_back(v); };
    auto press = [&](UI::Key key, const std::vector<SelectOption<int>>& list) {
        return TimeSelectPanel::handleKey({key, "", 0}, highlighted, list, select);
    };
    EXPECT_TRUE(press(UI::Key::down, options));
    EXPECT_EQ(*h, 0) << "down from the last wraps to the first";
    EXPECT_TRUE(press(UI::Key::up, options));
    EXPECT_EQ(*h, 2) << "up from the first wraps to the last";
    EXPECT_TRUE(press(UI::Key::enter, options));
    EXPECT_EQ(picked, std::vector<int>{30});

    // The owner shortened the list under the highlight.
    const std::vector<SelectOption<int>> shorter(options.begin(), options.begin() + 1);
    EXPECT_FALSE(press(UI::Key::enter, shorter));
    EXPECT_TRUE(press(UI::Key::up, shorter));
    EXPECT_EQ(*h, 0);
    EXPECT_TRUE(press(UI::Key::enter, shorter));
    EXPECT_EQ(picked, (std::vector<int>{30, 0}));

    const std::vector<SelectOption<int>> none;
    EXPECT_TRUE(press(UI::Key::down, none));
    EXPECT_EQ(*h, 0);
    EXPECT_FALSE(press(UI::Key::enter, none));
    EXPECT_FALSE(press(UI::Key::left, options));
}

TEST(TembraTimeSelectTest, OpensOn1800HighlightedAndCentredAndAPickWritesThenCloses) {
    WordingTesting::ScopedUserLocale locale("en_US");
    auto minute = std::make_shared<int>(18 * 60);
    UI::Binding<int> binding{[minute] { return *minute; }, [minute](int v) { *minute = v; }};
    auto host = Testing::host(
        anchoredPanelHost(
            UI::View(TembraTimeSelect(binding, std::nullopt, {"composer.time.hour"}, berlin()))
                .frame(200, std::nullopt)
                .padding(10)
                .frame(400, 500, UI::Alignment::topLeading())),
        {400, 500});
    auto tree = Testing::settled(*host);
    const auto* trigger = tree.findTag("timeSelect");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->accessibilityValue, "6:00 PM");
    host->click({trigger->frame.midX(), trigger->frame.midY()});
    tree = Testing::settled(*host);
    tree = Testing::settled(*host);
    const auto* row = tree.findTag("timeRowHighlighted");
    const auto* scroll = tree.findTag("selectPanelScroll");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(row->findText("6:00 PM"), nullptr);
    EXPECT_NEAR(row->frame.midY(), scroll->frame.midY(), row->frame.height);
    EXPECT_EQ(*row->findTag("timeRowLabel")->font,
              Theme::light().tabularFont(13, TembraWeight::medium));

    EXPECT_TRUE(host->keyPressed({UI::Key::down, "", 0}));
    EXPECT_TRUE(host->keyPressed({UI::Key::enter, "", 0}));
    EXPECT_EQ(*minute, 18 * 60 + 15);
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("timeSelectPanel"), nullptr);
}

}  // namespace tembra_time_select_test
