#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/MeetingDetector.h"
#include "TembraCore/Notifications/NotificationScheduler.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace notification_scheduler_test {

constexpr std::int64_t start = 1'800'000'000'000;
constexpr std::int64_t minute = 60'000;

// The operating system's pending requests, recording every call made on them.
struct FakePort final : NotificationScheduling {
    int cap = 64;
    std::map<std::string, NotificationRequest> pending;
    std::set<std::string> withoutFireTime;
    std::vector<std::string> calls;
    std::optional<std::string> failingIdentifier;

    int pendingCap() const override { return cap; }
    Async::Task<std::set<std::string>> pendingIdentifiers() override {
        calls.push_back("pendingIdentifiers");
        std::set<std::string> identifiers;
        for (const auto& entry : pending)
            identifiers.insert(entry.first);
        co_return identifiers;
    }
    Async::Task<std::map<std::string, std::int64_t>> pendingFireTimes() override {
        calls.push_back("pendingFireTimes");
        std::map<std::string, std::int64_t> times;
        for (const auto& entry : pending)
            if (!withoutFireTime.contains(entry.first))
                times.emplace(entry.first, entry.second.fireAtMs);
        co_return times;
    }
    Async::Task<void> schedule(NotificationRequest request) override {
        calls.push_back("schedule " + request.identifier);
        if (request.identifier == failingIdentifier)
            throw std::runtime_error("notification centre refused");
        pending[request.identifier] = request;
        co_return;
    }
    Async::Task<void> cancel(std::vector<std::string> identifiers) override {
        std::string call = "cancel";
        for (const auto& identifier : identifiers) {
            call += " " + identifier;
            pending.erase(identifier);
        }
        calls.push_back(call);
        co_return;
    }
};

struct FakeEvents final : UpcomingEventsReading {
    std::vector<UpcomingEvent> events;
    Async::Task<std::vector<UpcomingEvent>> upcomingEvents(std::int64_t, double) override {
        co_return events;
    }
};

class NotificationSchedulerTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    template <class Repository>
    std::shared_ptr<Repository> repository() {
        return std::make_shared<Repository>(database.pool, Testing::testIdentity(), policy,
                                            database.telemetry());
    }
    std::shared_ptr<ScheduledReminderRepository> ledger = repository<ScheduledReminderRepository>();
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    std::shared_ptr<FakeEvents> events = std::make_shared<FakeEvents>();
    std::atomic<std::int64_t> nowMs{start};
    std::shared_ptr<NotificationScheduler> scheduler = std::make_shared<NotificationScheduler>(
        port, ledger, [this] { return nowMs.load(); },
        PresentationHandoff::appOwned(PresentationHandoff::defaultGraceMs), nullptr);
    bool deliveryOn = true;
    MeetingDetector detector{events, repository<ReminderPreferencesRepository>(),
                             repository<EventReminderOverrideRepository>(),
                             repository<EventReminderLeadTimeRepository>(), [this] {
                                 return [](bool on) -> Async::Task<ReminderDeliveryPreferences> {
                                     co_return ReminderDeliveryPreferences{on, true};
                                 }(deliveryOn);
                             }};

    ~NotificationSchedulerTest() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    ReminderPlan plan() {
        return Async::blockOn([&] { return detector.plan(nowMs.load(), 86'400); });
    }
    void apply(const ReminderPlan& plan) {
        Async::blockOn([&] { return scheduler->apply(plan); });
    }
    void reconcile() {
        Async::blockOn([&] { return scheduler->reconcile(); });
    }
    std::vector<std::string> liveIdentifiers() {
        std::vector<std::string> identifiers;
        for (const auto& row : database.rows(
                 "SELECT identifier FROM scheduled_reminders WHERE deleted_at IS NULL ORDER BY "
                 "fires_at_ms, identifier"))
            identifiers.push_back(row.text("identifier"));
        return identifiers;
    }
    ScheduledReminder storeRow(const std::string& event, std::int64_t at,
                               std::optional<std::string> identifier, std::int64_t lead) {
        return ledger->insert(ScheduledReminder::make(event, at, std::move(identifier), lead));
    }
};

TEST_F(NotificationSchedulerTest, AppliesAPlanOnceAndHandsItsRequestsToTheSystemAtTheLedgerTime) {
    const std::int64_t eventStart = start + 10 * minute;
    events->events = {{"e1", "Design review", eventStart}};
    apply(plan());
    EXPECT_EQ(liveIdentifiers(),
              (std::vector<std::string>{"tembra.reminder.e1.2", "tembra.reminder.e1.0"}));
    ASSERT_EQ(port->pending.size(), 2u);
    const NotificationRequest& early = port->pending.at("tembra.reminder.e1.2");
    EXPECT_EQ(early, (NotificationRequest{"tembra.reminder.e1.2", "Design review", std::nullopt,
                                          "Starts in 2 min", eventStart - 2 * minute + 45'000, "e1",
                                          true, ReminderChimeVariant::dash}));
    EXPECT_EQ(port->pending.at("tembra.reminder.e1.0").fireAtMs, eventStart + 45'000);
    EXPECT_EQ(port->pending.at("tembra.reminder.e1.0").body, "Starting now");
    EXPECT_EQ(
        scheduler->lastLedgerFires(),
        (std::map<std::string, std::int64_t>{{"tembra.reminder.e1.0", eventStart},
                                             {"tembra.reminder.e1.2", eventStart - 2 * minute}}));

    const auto versions = database.count("SELECT SUM(version) FROM scheduled_reminders");
    port->calls.clear();
    apply(plan());
    EXPECT_EQ(port->calls, (std::vector<std::string>{"pendingFireTimes", "pendingIdentifiers"}));
    EXPECT_EQ(database.count("SELECT SUM(version) FROM scheduled_reminders"), versions);

    Testing::LogCapture log;
    port->calls.clear();
    Async::blockOn([&] { return scheduler->handOffToSystem(); });
    EXPECT_EQ(port->pending.at("tembra.reminder.e1.2").fireAtMs, eventStart - 2 * minute);
    EXPECT_EQ(port->pending.at("tembra.reminder.e1.0").fireAtMs, eventStart);
    EXPECT_EQ(port->calls.size(), 5u);  // two queries, one cancel, two schedules
    EXPECT_NE(log.text().find("scheduled=2 cancelled=0 drift-recreated=2 drift-ms=45000…45000 "
                              "os-want=45000…45000 grace=0 ledger-moved=0"),
              std::string::npos)
        << log.text();
}

TEST_F(NotificationSchedulerTest, SwitchedOffDeliverySweepsTheLedgerAndCancelsTheRequests) {
    events->events = {{"e1", "Standup", start + 10 * minute}};
    apply(plan());
    ASSERT_EQ(port->pending.size(), 2u);
    port->pending["tembra.reminder.orphan.5"] = {"tembra.reminder.orphan.5"};

    deliveryOn = false;
    const ReminderPlan off = plan();
    EXPECT_EQ(off, ReminderPlan::empty());
    apply(off);
    EXPECT_TRUE(liveIdentifiers().empty());
    EXPECT_TRUE(port->pending.empty());
}

TEST_F(NotificationSchedulerTest, KeepsTheEarliestRowsWithinTheCapAndSweepsDuplicates) {
    for (int index = 0; index < 70; ++index)
        storeRow("e" + std::to_string(index), start + (index + 1) * minute, std::nullopt, 0);
    storeRow("gone", start - minute, "tembra.reminder.gone.0", 0);
    // Two rows of one key that the unique index cannot tell apart (no identifier stored).
    const auto first = storeRow("dup", start + 100 * minute, std::nullopt, 3);
    const auto second = storeRow("dup", start + 100 * minute, std::nullopt, 3);
    port->pending["tembra.reminder.e69.0"] = {"tembra.reminder.e69.0", "", {}, "", start};

    Testing::LogCapture log;
    reconcile();
    EXPECT_EQ(port->pending.size(), 64u);
    EXPECT_FALSE(port->pending.contains("tembra.reminder.e69.0"));  // beyond the cap: stale
    EXPECT_TRUE(port->pending.contains("tembra.reminder.e63.0"));
    EXPECT_EQ(port->pending.at("tembra.reminder.e0.0").title, "Upcoming meeting");
    EXPECT_EQ(port->pending.at("tembra.reminder.e0.0").subtitle, std::nullopt);
    const std::string text = log.text();
    EXPECT_NE(text.find("reminder ledger holds 1 duplicate row(s); the next apply sweeps them"),
              std::string::npos);
    EXPECT_NE(text.find("reminder reconcile: desired=64 cap=64 scheduled=64 cancelled=1 "
                        "drift-recreated=0"),
              std::string::npos);

    ReminderPlan plan;
    plan.reminders = {{"dup", start + 100 * minute, 3, "Dup", start + 103 * minute},
                      {"dup", start + 100 * minute, 3, "Dup again", start + 103 * minute},
                      {"new", start + 200 * minute, 1, "New", start + 201 * minute}};
    apply(plan);
    EXPECT_EQ(liveIdentifiers(),
              (std::vector<std::string>{"tembra.reminder.dup.3", "tembra.reminder.new.1"}));
    const std::string kept = std::min(first.id, second.id);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM scheduled_reminders WHERE deleted_at IS NULL "
                             "AND id = ?",
                             {kept}),
              1);
    EXPECT_EQ(port->pending.at("tembra.reminder.new.1").body, "Starts in 1 min");
    EXPECT_EQ(port->pending.size(), 2u);
}

TEST_F(NotificationSchedulerTest, AMovedRowIsRecreatedAndAFailingScheduleKeepsTheLastLedgerFires) {
    ReminderPlan plan;
    plan.reminders = {{"e1", start + minute, 0, "One", start + minute}};
    apply(plan);

    plan.reminders = {{"e1", start + 5 * minute, 0, "One", start + 5 * minute}};
    {
        Testing::LogCapture log;
        apply(plan);
        EXPECT_NE(log.text().find("drift-recreated=1 drift-ms=-240000…-240000 "
                                  "os-want=-195000…-195000 grace=45000 ledger-moved=1 "
                                  "by=240000…240000"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(port->pending.at("tembra.reminder.e1.0").fireAtMs, start + 5 * minute + 45'000);
    const auto before = scheduler->lastLedgerFires();

    plan.reminders = {{"e1", start + 7 * minute, 0, "One", start + 7 * minute},
                      {"e2", start + 6 * minute, 0, "Two", start + 6 * minute}};
    port->failingIdentifier = "tembra.reminder.e1.0";
    EXPECT_THROW(apply(plan), std::runtime_error);
    EXPECT_EQ(scheduler->lastLedgerFires(), before);
    EXPECT_NO_THROW(Async::blockOn([&] { return scheduler->reconcileIgnoringErrors(); }));
    EXPECT_EQ(scheduler->lastLedgerFires(), before);

    port->failingIdentifier.reset();
    reconcile();
    EXPECT_EQ(scheduler->lastLedgerFires(),
              (std::map<std::string, std::int64_t>{{"tembra.reminder.e1.0", start + 7 * minute},
                                                   {"tembra.reminder.e2.0", start + 6 * minute}}));
    EXPECT_EQ(port->pending.size(), 2u);
}

TEST_F(NotificationSchedulerTest, ARequestWithoutAStoredFireTimeIsNeverDrifted) {
    ReminderPlan plan;
    plan.reminders = {{"e1", start + minute, 0, "One", start + minute}};
    apply(plan);
    port->pending.at("tembra.reminder.e1.0").fireAtMs = start;  // far from the ledger time
    port->withoutFireTime.insert("tembra.reminder.e1.0");
    port->calls.clear();
    reconcile();
    EXPECT_EQ(port->calls, (std::vector<std::string>{"pendingFireTimes", "pendingIdentifiers"}));
}

TEST(NotificationRequest, TriggersAtLeastOneSecondAhead) {
    NotificationRequest request;
    request.fireAtMs = 10'000;
    EXPECT_DOUBLE_EQ(request.triggerInterval(0), 10.0);
    EXPECT_DOUBLE_EQ(request.triggerInterval(9'500), 1.0);
    EXPECT_DOUBLE_EQ(request.triggerInterval(20'000), 1.0);
}

}  // namespace notification_scheduler_test
}  // namespace TembraCore
