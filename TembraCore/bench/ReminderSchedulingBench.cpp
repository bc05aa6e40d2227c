#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Notifications/MeetingDetector.h"
#include "TembraCore/Notifications/NotificationScheduler.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"

// What runs after every calendar sync: the meeting detector plans a busy day (400 events, a
// quarter of them with an override of three lead times) and the notification scheduler applies
// the plan to a real account file's ledger and an in-memory notification centre. Measured with
// the plan unchanged since the last sync (the common case: nothing is written, no request is
// made) and with every event moved by a minute (every ledger row and request is rewritten).
// Real time: the database work runs on the pool's threads.

using namespace TembraCore;
namespace fs = std::filesystem;

namespace reminder_scheduling_bench {

constexpr int eventCount = 400;
constexpr std::int64_t minute = 60'000;
constexpr std::int64_t nowMs = 1'800'000'000'000;

struct MemoryCentre final : NotificationScheduling {
    std::map<std::string, std::int64_t> pending;  // identifier to fire time

    int pendingCap() const override { return 64; }
    Async::Task<std::set<std::string>> pendingIdentifiers() override {
        std::set<std::string> identifiers;
        for (const auto& entry : pending)
            identifiers.insert(entry.first);
        co_return identifiers;
    }
    Async::Task<std::map<std::string, std::int64_t>> pendingFireTimes() override {
        co_return pending;
    }
    Async::Task<void> schedule(NotificationRequest request) override {
        pending[request.identifier] = request.fireAtMs;
        co_return;
    }
    Async::Task<void> cancel(std::vector<std::string> identifiers) override {
        for (const auto& identifier : identifiers)
            pending.erase(identifier);
        co_return;
    }
};

struct Day final : UpcomingEventsReading {
    std::int64_t shiftMs = 0;
    Async::Task<std::vector<UpcomingEvent>> upcomingEvents(std::int64_t, double) override {
        std::vector<UpcomingEvent> events;
        for (int index = 0; index < eventCount; ++index) {
            UpcomingEvent event;
            event.id = "event-" + std::to_string(index);
            event.title = "Meeting " + std::to_string(index);
            event.startsAtMs = nowMs + 15 * minute + index * 3 * minute + shiftMs;
            event.reminderLeadsMinutes = std::vector<int>{10, 5};
            events.push_back(std::move(event));
        }
        co_return events;
    }
};

struct Rig {
    fs::path folder =
        fs::temp_directory_path() / ("tembra-reminder-bench-" + std::to_string(::getpid()));
    std::shared_ptr<SQLite::Pool> pool;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    IdentityContext identity{"acct", "primary", "user", "apple", "device", "install", "owner"};
    RepositoryTelemetry quiet = [](const RepositoryTelemetryEvent&) {};
    std::shared_ptr<Day> day = std::make_shared<Day>();
    std::shared_ptr<MemoryCentre> centre = std::make_shared<MemoryCentre>();
    std::unique_ptr<MeetingDetector> detector;
    std::shared_ptr<NotificationScheduler> scheduler;

    template <class Repository>
    std::shared_ptr<Repository> repository() {
        return std::make_shared<Repository>(pool, identity, policy, quiet);
    }

    Rig() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = SQLite::Pool::open(folder / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
        auto overrides = repository<EventReminderOverrideRepository>();
        auto leadTimes = repository<EventReminderLeadTimeRepository>();
        for (int index = 0; index < eventCount; index += 4) {
            const auto armed = overrides->arm("event-" + std::to_string(index));
            for (const std::int64_t lead : {15, 2, 0})
                leadTimes->insert(EventReminderLeadTime::make(armed.id, lead));
        }
        detector = std::make_unique<MeetingDetector>(
            day, repository<ReminderPreferencesRepository>(), overrides, leadTimes,
            []() -> Async::Task<ReminderDeliveryPreferences> {
                co_return ReminderDeliveryPreferences{};
            });
        scheduler = std::make_shared<NotificationScheduler>(
            centre, repository<ScheduledReminderRepository>(), [] { return nowMs; },
            PresentationHandoff::appOwned(PresentationHandoff::defaultGraceMs), nullptr);
    }
    ~Rig() {
        scheduler.reset();
        pool.reset();
        fs::remove_all(folder);
    }

    void sync() {
        const ReminderPlan plan = Async::blockOn([&] { return detector->plan(nowMs, 86'400); });
        Async::blockOn([&] { return scheduler->apply(plan); });
    }
};

}  // namespace reminder_scheduling_bench

static void BM_PlanAndApplyUnchangedDay(benchmark::State& state) {
    reminder_scheduling_bench::Rig rig;
    rig.sync();
    for (auto _ : state)
        rig.sync();
}
BENCHMARK(BM_PlanAndApplyUnchangedDay)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlanAndApplyMovedDay(benchmark::State& state) {
    reminder_scheduling_bench::Rig rig;
    rig.sync();
    for (auto _ : state) {
        rig.day->shiftMs = rig.day->shiftMs == 0 ? reminder_scheduling_bench::minute : 0;
        rig.sync();
    }
}
BENCHMARK(BM_PlanAndApplyMovedDay)->Unit(benchmark::kMillisecond)->UseRealTime();
