#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TembraCore/Notifications/EventReminderLeads.h"

namespace TembraCore {

TEST(EventReminderLeads, KeepsPopUpMinutesWithinFourWeeksInOrderWithRepeats) {
    const std::vector<RemoteReminder> reminders = {
        {"popup", 10},        {"email", 30},           {std::nullopt, 15},
        {"notification", 10}, {"popup", std::nullopt}, {"popup", 40'320},
        {"popup", 40'321},    {"popup", -1},           {"POPUP", 5},
        {"popup", 0},
    };
    EXPECT_EQ(EventReminderLeads::leads(reminders),
              (std::vector<std::int64_t>{10, 15, 10, 40'320, 0}));
    EXPECT_TRUE(EventReminderLeads::leads({}).empty());
}

}  // namespace TembraCore
