#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace reminder_repositories_test {

class ReminderRepositoriesTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    ReminderPreferencesRepository preferences{database.pool, Testing::testIdentity(), policy,
                                              database.telemetry()};
    EventReminderOverrideRepository overrides{database.pool, Testing::testIdentity(), policy,
                                              database.telemetry()};
    EventReminderLeadTimeRepository leadTimes{database.pool, Testing::testIdentity(), policy,
                                              database.telemetry()};

    ~ReminderRepositoriesTest() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    std::vector<std::string> operations(const std::string& table) {
        std::vector<std::string> found;
        for (const auto& row : database.rows(
                 "SELECT operation FROM sync_queue WHERE table_name = ? ORDER BY id", {table}))
            found.push_back(row.text("operation"));
        return found;
    }
};

TEST_F(ReminderRepositoriesTest, CurrentGivesTheDefaultsWithoutStoringThem) {
    const auto current = preferences.current();
    EXPECT_FALSE(current.meetingDetectorEnabled);
    EXPECT_EQ(current.meetingDetectorLeadMinutes, 2);
    EXPECT_TRUE(current.soundEnabled);
    EXPECT_EQ(current.soundName, std::nullopt);
    EXPECT_TRUE(current.id.empty());
    EXPECT_EQ(current.role, "owner");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM reminder_preferences"), 0);
}

TEST_F(ReminderRepositoriesTest, SettersStoreOneRowAndClampTheLead) {
    const auto first = preferences.setMeetingDetectorLeadMinutes(-5);
    EXPECT_EQ(first.meetingDetectorLeadMinutes, 0);
    EXPECT_EQ(first.version, 1);
    EXPECT_TRUE(first.soundEnabled);
    const auto second = preferences.setSoundName(ReminderChimeVariant::sprinkle);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.soundName, "sprinkle");
    EXPECT_EQ(second.meetingDetectorLeadMinutes, 0);
    const auto third = preferences.setSoundEnabled(false);
    EXPECT_EQ(third.version, 3);
    EXPECT_EQ(preferences.current(), third);
    EXPECT_EQ(preferences.setMeetingDetectorLeadMinutes(90).meetingDetectorLeadMinutes, 90);
    EXPECT_EQ(operations("reminder_preferences"), (std::vector<std::string>{"update"}));

    const auto payload =
        database.rows("SELECT payload_json FROM sync_queue")[0].text("payload_json");
    EXPECT_NE(payload.find("\"sound_enabled\":false"), std::string::npos) << payload;
    EXPECT_NE(payload.find("\"meeting_detector_enabled\":false"), std::string::npos) << payload;

    EXPECT_EQ(reminderChimeVariantFromRawValue("dash"), ReminderChimeVariant::dash);
    EXPECT_EQ(reminderChimeVariantFromRawValue("Dash"), std::nullopt);
}

TEST_F(ReminderRepositoriesTest, TwoFirstCallersOnAnEmptyTableStoreOneRow) {
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        database.pool->write(
            [](SQLite::Connection& db) { db.execute("DELETE FROM reminder_preferences"); });
        std::latch start(2);
        std::thread lead([&] {
            start.arrive_and_wait();
            preferences.setMeetingDetectorLeadMinutes(7);
        });
        std::thread sound([&] {
            start.arrive_and_wait();
            preferences.setSoundEnabled(false);
        });
        lead.join();
        sound.join();
        EXPECT_EQ(database.count("SELECT COUNT(*) FROM reminder_preferences"), 1);
        const auto current = preferences.current();
        EXPECT_EQ(current.meetingDetectorLeadMinutes, 7);
        EXPECT_FALSE(current.soundEnabled);
    }
}

TEST_F(ReminderRepositoriesTest, ArmingTwiceLeavesOneLiveOverrideAtVersionTwo) {
    const auto first = overrides.arm("event-1");
    EXPECT_EQ(first.version, 1);
    EXPECT_TRUE(first.isEnabled);
    EXPECT_EQ(first.userSub, "user-sub");
    EXPECT_EQ(first.originDeviceId, "device-1");
    EXPECT_EQ(first.schemaVersion, currentSyncSchemaVersion());
    EXPECT_EQ(operations("event_reminder_overrides"), (std::vector<std::string>{"insert"}));

    // A disabled override is enabled again by the next arming.
    database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE event_reminder_overrides SET is_enabled = 0 WHERE id = ?", {first.id});
    });
    const auto second = overrides.arm("event-1");
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(second.version, 2);
    EXPECT_TRUE(second.isEnabled);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM event_reminder_overrides WHERE deleted_at IS "
                             "NULL"),
              1);
    const auto queued = database.rows(
        "SELECT operation, payload_json FROM sync_queue WHERE "
        "table_name = 'event_reminder_overrides'");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text("operation"), "update");
    EXPECT_NE(queued[0].text("payload_json").find("\"is_enabled\":true"), std::string::npos);

    const auto leadA = leadTimes.ensureZeroLeadTime(second.id);
    const auto leadB = leadTimes.ensureZeroLeadTime(second.id);
    EXPECT_EQ(leadA, leadB);
    EXPECT_EQ(leadA.leadMinutes, 0);
    EXPECT_EQ(leadA.overrideId, second.id);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM event_reminder_lead_times"), 1);
}

TEST_F(ReminderRepositoriesTest, BatchReadsSkipDisabledAndDeletedRows) {
    const auto armed = overrides.arm("armed");
    const auto disabled = overrides.arm("disabled");
    const auto deleted = overrides.arm("deleted");
    database.pool->write([&](SQLite::Connection& db) {
        db.execute("UPDATE event_reminder_overrides SET is_enabled = 0 WHERE id = ?",
                   {disabled.id});
    });
    overrides.softDelete(deleted.id);
    std::vector<std::string> ids(1100, "unknown");
    ids.insert(ids.end(), {"armed", "disabled", "deleted"});
    const auto enabled = overrides.enabledOverrides(ids);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0].id, armed.id);
    EXPECT_TRUE(overrides.enabledOverrides({}).empty());

    const auto zero = leadTimes.ensureZeroLeadTime(armed.id);
    const auto gone = leadTimes.insert(EventReminderLeadTime::make(armed.id, 10));
    leadTimes.softDelete(gone.id);
    EXPECT_EQ(leadTimes.leadTimes({armed.id, "other"}), std::vector<EventReminderLeadTime>{zero});
    EXPECT_TRUE(leadTimes.leadTimes({}).empty());
}

}  // namespace reminder_repositories_test
}  // namespace TembraCore
