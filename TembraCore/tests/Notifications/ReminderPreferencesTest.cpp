#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/ReminderPreferenceStores.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace reminder_preferences_test {

struct GlobalFile {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    ReminderDeliveryPreferenceStore delivery{prefs};
    ReminderTapPreferenceStore tap{prefs};

    void put(const std::string& key, const std::string& value) {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {key, value});
    }
    ReminderDeliveryPreferences loadBothWays() {
        const auto sync = delivery.load();
        EXPECT_EQ(Async::blockOn([&] { return delivery.loadAsync(); }), sync);
        return sync;
    }
};

TEST(ReminderDeliveryPreferenceStore, OnlyAStoredZeroSwitchesAFlagOff) {
    GlobalFile file;
    EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{true, true}));

    const std::pair<std::string, bool> stored[] = {
        {"0", false}, {"1", true}, {"false", true}, {"no", true}, {"", true}, {" 0", true},
    };
    for (const auto& [text, expected] : stored) {
        file.put("reminder_notifications_enabled", text);
        file.put("reminder_also_remind_at_start", "1");
        EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{expected, true})) << text;
        file.put("reminder_notifications_enabled", "1");
        file.put("reminder_also_remind_at_start", text);
        EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{true, expected})) << text;
    }
}

TEST(ReminderDeliveryPreferenceStore, WritesOneAndZeroAndReadsThemBackUncached) {
    GlobalFile file;
    file.delivery.setNotificationsEnabled(false);
    file.delivery.setAlsoRemindAtStart(false);
    EXPECT_EQ(file.prefs->value("reminder_notifications_enabled"), "0");
    EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{false, false}));
    file.delivery.setAlsoRemindAtStart(true);
    EXPECT_EQ(file.prefs->value("reminder_also_remind_at_start"), "1");
    EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{false, true}));
}

TEST(ReminderPreferenceStores, ReadFailuresDegradeToThePresentDefaultsAndWritesThrow) {
    GlobalFile file;
    file.put("reminder_notifications_enabled", "0");
    file.put("reminder_tap_behavior", "startRecording");
    file.database.execute("DROP TABLE app_prefs");
    Testing::LogCapture log;

    EXPECT_EQ(file.loadBothWays(), (ReminderDeliveryPreferences{true, true}));
    EXPECT_EQ(file.tap.load(), ReminderTapBehavior::openEvent);
    EXPECT_EQ(Async::blockOn([&] { return file.tap.loadAsync(); }), ReminderTapBehavior::openEvent);
    const std::string text = log.text();
    for (const char* line :
         {"reminder delivery-preference read failed for reminder_notifications_enabled; using "
          "default ON",
          "reminder delivery-preference read failed for reminder_also_remind_at_start; using "
          "default ON",
          "reminder tap-behavior read failed; using safe default openEvent"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    EXPECT_ANY_THROW(file.delivery.setNotificationsEnabled(true));
    EXPECT_ANY_THROW(file.tap.save(ReminderTapBehavior::openEvent));
}

TEST(ReminderTapPreferenceStore, ReadsOnlyTheExactStartRecordingText) {
    GlobalFile file;
    EXPECT_EQ(file.tap.load(), ReminderTapBehavior::openEvent);
    const std::pair<std::string, ReminderTapBehavior> stored[] = {
        {"startRecording", ReminderTapBehavior::startRecording},
        {"StartRecording", ReminderTapBehavior::openEvent},
        {"openEvent", ReminderTapBehavior::openEvent},
        {"garbage", ReminderTapBehavior::openEvent},
    };
    for (const auto& [text, expected] : stored) {
        file.put("reminder_tap_behavior", text);
        EXPECT_EQ(file.tap.load(), expected) << text;
        EXPECT_EQ(Async::blockOn([&] { return file.tap.loadAsync(); }), expected) << text;
    }
    file.tap.save(ReminderTapBehavior::startRecording);
    EXPECT_EQ(file.prefs->value("reminder_tap_behavior"), "startRecording");
    EXPECT_EQ(reminderTapBehaviorFromRawValue("openEvent"), ReminderTapBehavior::openEvent);
    EXPECT_EQ(reminderTapBehaviorFromRawValue("record"), std::nullopt);
}

TEST(ReminderChimeVariant, StoredNamesFallBackToDashAndNameTheirSoundFiles) {
    EXPECT_EQ(reminderChimeVariant(std::nullopt), ReminderChimeVariant::dash);
    EXPECT_EQ(reminderChimeVariant(""), ReminderChimeVariant::dash);
    EXPECT_EQ(reminderChimeVariant("bell"), ReminderChimeVariant::dash);
    EXPECT_EQ(reminderChimeVariant("Sprinkle"), ReminderChimeVariant::dash);
    EXPECT_EQ(reminderChimeVariant("sprinkle"), ReminderChimeVariant::sprinkle);
    EXPECT_EQ(resourceName(ReminderChimeVariant::sprinkle), "TembraChimeSprinkle");
    EXPECT_EQ(resourceName(ReminderChimeVariant::dash), "TembraChimeDash");
    EXPECT_EQ(fileName(ReminderChimeVariant::pinch), "TembraChimePinch.caf");
    EXPECT_EQ(
        allReminderChimeVariants(),
        (std::vector<ReminderChimeVariant>{ReminderChimeVariant::pinch, ReminderChimeVariant::dash,
                                           ReminderChimeVariant::sprinkle}));
}

}  // namespace reminder_preferences_test
}  // namespace TembraCore
