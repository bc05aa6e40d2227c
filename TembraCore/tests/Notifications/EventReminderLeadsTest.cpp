#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Notifications/EventReminderDisplay.h"
#include "TembraCore/Notifications/EventReminderLeads.h"
#include "TembraCore/Notifications/ReminderPlan.h"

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
    EXPECT_TRUE(EventReminderLeads::leads(std::vector<RemoteReminder>{}).empty());
}

namespace event_reminder_leads_test {

using Leads = std::optional<std::vector<std::int64_t>>;
Leads some(std::vector<std::int64_t> leads) {
    return leads;
}
using EventReminderDisplay::Entry;
using EventReminderDisplay::None;
using EventReminderDisplay::Reminders;
using EventReminderDisplay::Resolution;
using EventReminderDisplay::UnknownDefault;

struct Case {
    const char* name;
    std::optional<std::string> remindersJson;
    std::optional<std::string> defaultsJson;
    Leads ownLeads;     // leads(remindersJson:)
    Leads mergedLeads;  // leads(remindersJson:sourceDefaultRemindersJson:)
    Resolution display;
};

TEST(EventReminderLeads, ReadStoredReminderTextsAndTheirCalendarDefaults) {
    const std::string defaults =
        R"([{"method":"popup","minutes":15},{"method":"email","minutes":60}])";
    const Case cases[] = {
        {"bare array with email, no method and out-of-range minutes",
         R"([{"method":"popup","minutes":0},{"method":"email","minutes":30},{"minutes":5},)"
         R"({"method":"popup","minutes":-1},{"method":"popup","minutes":40321},{"method":"popup"}])",
         defaults, some({0, 5}), some({0, 5}),
         Reminders{{{0, "popup"}, {30, "email"}, {5, std::nullopt}}, false}},
        {"own overrides keep order and repeats",
         R"({"useDefault":false,"overrides":[{"minutes":10},{"minutes":5},{"minutes":10}]})",
         std::nullopt, some({10, 5, 10}), some({10, 5, 10}),
         Reminders{{{10, std::nullopt}, {5, std::nullopt}, {10, std::nullopt}}, false}},
        {"an empty array is an empty list, not an absent one", "[]", defaults, some({}), some({}),
         None{}},
        {"useDefault ignores its overrides and takes the defaults",
         R"({"useDefault":true,"overrides":[{"minutes":1},{"minutes":2}]})", defaults, std::nullopt,
         some({15}), Reminders{{{15, "popup"}, {60, "email"}}, true}},
        {"useDefault without known defaults", R"({"useDefault":true,"overrides":[]})", "",
         std::nullopt, std::nullopt, UnknownDefault{}},
        {"useDefault with an empty default array", R"({"useDefault":true,"overrides":[]})", "[]",
         std::nullopt, some({}), UnknownDefault{}},
        {"useDefault with unreadable defaults", R"({"useDefault":true,"overrides":[]})", "{oops",
         std::nullopt, std::nullopt, UnknownDefault{}},
        {"absent text", std::nullopt, defaults, std::nullopt, std::nullopt, None{}},
        {"text that is no reminders at all", R"("popup")", defaults, std::nullopt, std::nullopt,
         None{}},
        {"a reminder with minutes of the wrong type spoils the text", R"([{"minutes":"10"}])",
         defaults, std::nullopt, std::nullopt, None{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventReminderLeads::leads(c.remindersJson), c.ownLeads);
        EXPECT_EQ(EventReminderLeads::leads(c.remindersJson, c.defaultsJson), c.mergedLeads);
        EXPECT_EQ(EventReminderDisplay::resolve(c.remindersJson, c.defaultsJson), c.display);
    }
}

TEST(EventReminderLeads, DefaultLeadsAreAbsentOnlyWhenTheDefaultsAreUnknown) {
    EXPECT_EQ(EventReminderLeads::defaultLeads(std::nullopt), std::nullopt);
    EXPECT_EQ(EventReminderLeads::defaultLeads(""), std::nullopt);
    EXPECT_EQ(EventReminderLeads::defaultLeads("{}"), std::nullopt);
    EXPECT_EQ(EventReminderLeads::defaultLeads("[]"), some({}));
    EXPECT_EQ(EventReminderLeads::defaultLeads(R"([{"method":"email","minutes":5}])"), some({}));
}

TEST(ReminderPlan, IdentifiesRemindersByEventAndLeadAndComparesEveryField) {
    EXPECT_EQ((PlannedReminder{"e1", 0, 0, "Standup", 0}.id()), "e1.0");
    EXPECT_EQ((PlannedReminder{"e1", 0, 10, "Standup", 0}.id()), "e1.10");

    const ReminderPlan& empty = ReminderPlan::empty();
    EXPECT_TRUE(empty.reminders.empty());
    EXPECT_TRUE(empty.soundEnabled);
    EXPECT_EQ(empty.soundVariant, ReminderChimeVariant::dash);
    EXPECT_NE(empty, (ReminderPlan{{}, false, ReminderChimeVariant::dash}));
    EXPECT_NE(empty, (ReminderPlan{{}, true, ReminderChimeVariant::pinch}));
    EXPECT_NE(empty, (ReminderPlan{{{"e1", 0, 0, "", 0}}, true, ReminderChimeVariant::dash}));
}

}  // namespace event_reminder_leads_test
}  // namespace TembraCore
