#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Pickers/TembraDateTimePicker.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"
#include "TembraDesignSystem/tests/Wording/WordingTestSupport.h"

namespace tembra_date_time_picker_test {

using namespace TembraDesignSystem;

// 10 June 2026, 20:00 in Berlin: already 11 June, 06:00 in Auckland (ten hours ahead).
constexpr std::int64_t berlinEvening = 1781114400000;
constexpr std::int64_t aucklandJune13 = 1781265600000;

TEST(TembraDateTimePickerTest, FieldTextFollowsTheZoneAndHasOnlyPlainSpaces) {
    WordingTesting::ScopedUserLocale locale("en_US");
    EXPECT_EQ(dateTimeFieldText(berlinEvening, false, "Europe/Berlin"), "Jun 10, 2026");
    EXPECT_EQ(dateTimeFieldText(berlinEvening, false, "Pacific/Auckland"), "Jun 11, 2026");
    const auto withTime = dateTimeFieldText(berlinEvening, true, "Europe/Berlin");
    EXPECT_NE(withTime.find("8:00 PM"), std::string::npos) << withTime;
    EXPECT_EQ(withTime.find("\u202F"), std::string::npos);
    EXPECT_EQ(withTime.find("\u00A0"), std::string::npos);
}

TEST(TembraDateTimePickerTest, PanelOfAFieldInAnotherZonePicksDaysInThatZoneAndDoneCloses) {
    WordingTesting::ScopedUserLocale locale("en_US");
    auto value = std::make_shared<std::int64_t>(berlinEvening);
    UI::Binding<std::int64_t> millis{[value] { return *value; },
                                     [value](std::int64_t v) { *value = v; }};
    auto host = Testing::host(
        anchoredPanelHost(UI::View(TembraDateTimePicker(millis, false, "Pacific/Auckland"))
                              .frame(240, std::nullopt)
                              .padding(10)
                              .frame(500, 700, UI::Alignment::topLeading())),
        {500, 700});
    auto tree = Testing::settled(*host);
    const auto* field = tree.findTag("dateTimeField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibilityValue, "Jun 11, 2026");
    EXPECT_EQ(field->accessibilityLabel, "Date and time");
    host->click({field->frame.midX(), field->frame.midY()});
    tree = Testing::settled(*host);
    const auto* selected = tree.findTag("pickerDaySelected");
    ASSERT_NE(selected, nullptr) << "the panel opens on the value's day";
    EXPECT_NE(selected->findText("11"), nullptr);
    const auto* thirteenth = tree.find([](const UI::LaidOutNode& n) {
        return n.tag == "pickerDay" && n.findText("13") != nullptr;
    });
    ASSERT_NE(thirteenth, nullptr);
    host->click({thirteenth->frame.midX(), thirteenth->frame.midY()});
    EXPECT_EQ(*value, aucklandJune13) << "midnight in the field's zone";
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("dateTimeField")->accessibilityValue, "Jun 13, 2026");
    const auto* done = tree.findTag("pickerDone");
    ASSERT_NE(done, nullptr);
    host->click({done->frame.midX(), done->frame.midY()});
    tree = Testing::settled(*host);
    EXPECT_EQ(tree.findTag("pickerPanel"), nullptr);
    EXPECT_EQ(*value, aucklandJune13) << "closing keeps the pick";
}

}  // namespace tembra_date_time_picker_test
