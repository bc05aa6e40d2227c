#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Notifications/RecordingReminderArmer.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace recording_reminder_armer_test {

// A real account file with the two reminder repositories over one pool.
class RecordingReminderArmerTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    std::shared_ptr<EventReminderOverrideRepository> overrides =
        std::make_shared<EventReminderOverrideRepository>(database.pool, Testing::testIdentity(),
                                                          policy, database.telemetry());
    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes =
        std::make_shared<EventReminderLeadTimeRepository>(database.pool, Testing::testIdentity(),
                                                          policy, database.telemetry());
    RecordingReminderArmer armer{overrides, leadTimes};

    ~RecordingReminderArmerTest() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    std::int64_t count(const std::string& sql) { return database.count(sql); }
    void execute(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        database.pool->write([&](SQLite::Connection& db) { db.execute(sql, arguments); });
    }
    std::vector<std::int64_t> liveLeads(const std::string& overrideId) {
        std::vector<std::int64_t> leads;
        for (const auto& lead : leadTimes->leadTimes({overrideId}))
            leads.push_back(lead.leadMinutes);
        std::sort(leads.begin(), leads.end());
        return leads;
    }
};

TEST_F(RecordingReminderArmerTest, ArmingCreatesAnEnabledOverrideWithAZeroLead) {
    Testing::LogCapture capture;
    const auto id = armer.arm("event-1");
    const auto enabled = overrides->enabledOverrides({"event-1"});
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0].id, id);
    EXPECT_EQ(enabled[0].version, 1);
    EXPECT_EQ(liveLeads(id), std::vector<std::int64_t>{0});
    // Both rows are queued for cloud sync.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE table_name IN "
                    "('event_reminder_overrides', 'event_reminder_lead_times')"),
              2);
    // The logger redacts the override's UUID.
    EXPECT_NE(capture.text().find("[info] [reminders] armed record-when-it-starts reminder "
                                  "override=<uuid> event=event-1"),
              std::string::npos);

    // Again: the same override at the next version, still one zero lead.
    EXPECT_EQ(armer.arm("event-1"), id);
    EXPECT_EQ(overrides->enabledOverrides({"event-1"}).at(0).version, 2);
    EXPECT_EQ(liveLeads(id), std::vector<std::int64_t>{0});
}

TEST_F(RecordingReminderArmerTest, ADisabledOverrideIsEnabledAndKeepsItsOtherLeads) {
    const auto first = armer.arm("event-1");
    execute("UPDATE event_reminder_overrides SET is_enabled = 0 WHERE id = ?", {first});
    leadTimes->insert(EventReminderLeadTime::make(first, 10));
    execute("UPDATE event_reminder_lead_times SET deleted_at = 1 WHERE lead_minutes = 0");

    EXPECT_EQ(armer.arm("event-1"), first);
    EXPECT_EQ(liveLeads(first), (std::vector<std::int64_t>{0, 10}));
}

TEST_F(RecordingReminderArmerTest, ASoftDeletedOverrideDoesNotBlockANewOne) {
    const auto old = armer.arm("event-1");
    execute("UPDATE event_reminder_overrides SET deleted_at = 1 WHERE id = ?", {old});
    const auto fresh = armer.arm("event-1");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(liveLeads(fresh), std::vector<std::int64_t>{0});
}

TEST_F(RecordingReminderArmerTest, AFailedLeadWriteLeavesTheOverrideAsItWas) {
    // A disabled override with a lead of its own: enabling it without the zero lead would let
    // that old lead replace the event's own reminders.
    const auto id = armer.arm("event-1");
    leadTimes->insert(EventReminderLeadTime::make(id, 15));
    execute("UPDATE event_reminder_overrides SET is_enabled = 0 WHERE id = ?", {id});
    execute("UPDATE event_reminder_lead_times SET deleted_at = 1 WHERE lead_minutes = 0");
    const auto queued = count("SELECT COUNT(*) FROM sync_queue");
    execute(
        "CREATE TRIGGER refuse_leads BEFORE INSERT ON event_reminder_lead_times BEGIN SELECT "
        "RAISE(ABORT, 'disk full'); END");

    EXPECT_THROW(armer.arm("event-1"), std::exception);
    EXPECT_TRUE(overrides->enabledOverrides({"event-1"}).empty());
    EXPECT_EQ(count("SELECT version FROM event_reminder_overrides"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), queued);

    // A new event's override is not left behind either.
    EXPECT_THROW(armer.arm("event-2"), std::exception);
    EXPECT_EQ(count("SELECT COUNT(*) FROM event_reminder_overrides"), 1);
}

}  // namespace recording_reminder_armer_test
}  // namespace TembraCore
