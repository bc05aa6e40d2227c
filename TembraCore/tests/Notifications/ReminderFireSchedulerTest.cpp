#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/FederatedCalendarSource.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Notifications/NotificationScheduler.h"
#include "TembraCore/Notifications/ReminderFireScheduler.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore {
namespace reminder_fire_scheduler_test {

using Fire = ReminderFirePolicy::Fire;
using namespace std::chrono_literals;

constexpr std::int64_t t0 = 1718690400000;  // 2024-06-18 06:00 UTC
constexpr std::int64_t minuteMs = 60'000;

Fire fire(const std::string& event, std::int64_t at, std::int64_t lead = 10) {
    return Fire{event, at, "tembra.reminder." + event + "." + std::to_string(lead), lead};
}

// A wall clock, the main actor's loop, a workspace centre and closures that record what the
// scheduler asks of the ledger, the calendar, the adapter and the presenter.
struct Rig {
    Async::ManualClock clock{std::chrono::milliseconds(t0)};
    Async::RunLoop mainActor;
    NotificationCenter workspace;
    std::vector<Fire> ledger;
    std::vector<std::string> knownEvents{"e1", "e2", "e3"};
    bool ledgerFails = false;
    bool gateLedger = false;
    std::optional<Async::Continuation<void>> gate;
    int ledgerReads = 0;
    std::vector<std::vector<std::string>> cancelled;
    std::vector<std::pair<std::string, std::string>> presented;  // event id, fire identifier
    std::unique_ptr<ReminderFireScheduler> scheduler;

    Rig() {
        scheduler = std::make_unique<ReminderFireScheduler>(
            [this] { return readLedger(); },
            [this](std::string id) { return resolve(std::move(id)); },
            [this](std::vector<std::string> ids) { return cancel(std::move(ids)); },
            [this](const FederatedEvent& event, const Fire& f) {
                presented.emplace_back(event.event.id, f.identifier);
            },
            clock, mainActor, workspace);
    }

    Async::Task<std::vector<Fire>> readLedger() {
        ++ledgerReads;
        if (gateLedger) {
            auto park = [this](Async::Continuation<void> c) { gate.emplace(std::move(c)); };
            co_await Async::withContinuation<void>(park);
        }
        if (ledgerFails)
            throw std::runtime_error("ledger unreadable");
        co_return ledger;
    }
    Async::Task<std::optional<FederatedEvent>> resolve(std::string id) {
        for (const auto& known : knownEvents) {
            if (known == id) {
                FederatedEvent event;
                event.event.id = id;
                co_return event;
            }
        }
        co_return std::nullopt;
    }
    Async::Task<void> cancel(std::vector<std::string> ids) {
        cancelled.push_back(std::move(ids));
        co_return;
    }

    void settle() {
        while (mainActor.runPending() != 0) {
        }
    }
    void start() {
        auto handle = Async::spawn(mainActor, [this] { return scheduler->start(); });
        settle();
        ASSERT_TRUE(handle.isFinished());
    }
    void tick() {
        auto handle = Async::spawn(mainActor, [this] { return scheduler->tick(); });
        settle();
        ASSERT_TRUE(handle.isFinished());
    }
    void setClock(std::int64_t ms) {
        clock.set(std::chrono::milliseconds(ms));
        settle();
    }
    void wake() {
        workspace.post(ReminderFireScheduler::systemDidWake);
        settle();
    }
};

TEST(ReminderFireScheduler, FirstPassOnlyLoadsTheLedgerAndArmsForTheNextFire) {
    Rig empty;
    empty.start();
    EXPECT_EQ(empty.scheduler->armedFireAtMs(), std::nullopt);
    EXPECT_EQ(empty.clock.pendingTimers(), 0u);

    Rig rig;
    rig.ledger = {fire("e1", t0 - minuteMs), fire("e2", t0 + 5 * minuteMs),
                  fire("e3", t0 + 2 * minuteMs)};
    rig.start();
    EXPECT_TRUE(rig.presented.empty());
    EXPECT_TRUE(rig.cancelled.empty());
    EXPECT_EQ(rig.scheduler->armedFireAtMs(), t0 + 2 * minuteMs);
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);

    // The fire already due when first read is shown by the next pass, whatever starts it.
    rig.tick();
    ASSERT_EQ(rig.presented.size(), 1u);
    EXPECT_EQ(rig.presented[0].first, "e1");
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);
}

TEST(ReminderFireScheduler, TimerPresentsOnePerEventAndWithdrawsItsOperatingSystemCopy) {
    Rig rig;
    const Fire early = fire("e1", t0 + minuteMs, 15);
    const Fire late = fire("e1", t0 + minuteMs, 5);
    const Fire other = fire("e2", t0 + minuteMs);
    rig.ledger = {early, late, other};
    rig.start();

    rig.setClock(t0 + minuteMs);
    ASSERT_EQ(rig.presented.size(), 2u);
    std::vector<std::string> presentedEvents{rig.presented[0].first, rig.presented[1].first};
    std::sort(presentedEvents.begin(), presentedEvents.end());
    EXPECT_EQ(presentedEvents, (std::vector<std::string>{"e1", "e2"}));
    // Only the presented fires lose their operating-system copy, one identifier per call.
    ASSERT_EQ(rig.cancelled.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(rig.cancelled[i], std::vector<std::string>{rig.presented[i].second});

    // Handled fires stay handled while they are in the ledger.
    rig.tick();
    rig.wake();
    EXPECT_EQ(rig.presented.size(), 2u);
    EXPECT_EQ(rig.scheduler->armedFireAtMs(), std::nullopt);
}

TEST(ReminderFireScheduler, FiresMoreThanFiveMinutesLateAreSkippedSilently) {
    struct Case {
        std::int64_t lateMs;
        bool shown;
    };
    for (const Case& c : {Case{2 * minuteMs, true}, Case{5 * minuteMs, true},
                          Case{5 * minuteMs + 1, false}, Case{6 * minuteMs, false}}) {
        SCOPED_TRACE(c.lateMs);
        Rig rig;
        rig.ledger = {fire("e1", t0 + minuteMs)};
        rig.start();
        // The computer slept through the fire time: the wall-clock timer and the wake both run.
        rig.setClock(t0 + minuteMs + c.lateMs);
        rig.wake();
        EXPECT_EQ(rig.presented.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(rig.cancelled.size(), c.shown ? 1u : 0u);
    }
}

TEST(ReminderFireScheduler, WakeStartsAPassAtOnce) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig.scheduler->armedFireAtMs(), std::nullopt);

    // Planned while the computer slept, with no reconcile since: two wakes read and show it.
    rig.ledger = {fire("e1", t0 - minuteMs)};
    rig.wake();
    EXPECT_TRUE(rig.presented.empty());
    rig.wake();
    ASSERT_EQ(rig.presented.size(), 1u);

    rig.scheduler->stop();
    rig.ledger = {fire("e2", t0 - minuteMs)};
    rig.wake();
    rig.wake();
    EXPECT_EQ(rig.presented.size(), 1u);
    EXPECT_EQ(rig.scheduler->armedFireAtMs(), std::nullopt);
}

TEST(ReminderFireScheduler, TicksDuringAPassFoldIntoOneFurtherPass) {
    Rig rig;
    rig.start();
    ASSERT_EQ(rig.ledgerReads, 1);

    rig.gateLedger = true;
    auto first = Async::spawn(rig.mainActor, [&rig] { return rig.scheduler->tick(); });
    rig.settle();
    ASSERT_TRUE(rig.gate.has_value());
    ASSERT_EQ(rig.ledgerReads, 2);
    std::vector<Async::TaskHandle<void>> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back(Async::spawn(rig.mainActor, [&rig] { return rig.scheduler->tick(); }));
    rig.settle();
    for (const auto& request : requests)
        EXPECT_TRUE(request.isFinished());

    rig.gateLedger = false;
    rig.gate->resume();
    rig.settle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(rig.ledgerReads, 3);
}

TEST(ReminderFireScheduler, APassRunningAtStopFinishesWithoutArmingATimer) {
    Rig rig;
    rig.ledger = {fire("e1", t0 + minuteMs)};
    rig.start();
    ASSERT_EQ(rig.clock.pendingTimers(), 1u);

    rig.gateLedger = true;
    auto pass = Async::spawn(rig.mainActor, [&rig] { return rig.scheduler->tick(); });
    rig.settle();
    ASSERT_TRUE(rig.gate.has_value());
    auto folded = Async::spawn(rig.mainActor, [&rig] { return rig.scheduler->tick(); });
    rig.settle();
    rig.scheduler->stop();
    rig.gateLedger = false;
    rig.gate->resume();
    rig.settle();
    EXPECT_TRUE(pass.isFinished());
    EXPECT_TRUE(folded.isFinished());
    // The request folded in during the pass is dropped with the stop.
    EXPECT_EQ(rig.ledgerReads, 2);
    EXPECT_EQ(rig.scheduler->armedFireAtMs(), std::nullopt);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(ReminderFireScheduler, AFirePlannedAgainFiresAgain) {
    Rig rig;
    const Fire planned = fire("e1", t0 + minuteMs);
    rig.ledger = {planned};
    rig.start();
    rig.setClock(t0 + minuteMs);
    ASSERT_EQ(rig.presented.size(), 1u);

    rig.ledger.clear();
    rig.tick();
    rig.ledger = {planned};
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.presented.size(), 2u);
}

TEST(ReminderFireScheduler, DegradesWithoutFailingThePass) {
    // An event gone from the calendar: its copy is withdrawn, nothing shown, never retried.
    Rig rig;
    rig.ledger = {fire("gone", t0 + minuteMs)};
    rig.start();
    rig.setClock(t0 + minuteMs);
    rig.tick();
    EXPECT_TRUE(rig.presented.empty());
    ASSERT_EQ(rig.cancelled.size(), 1u);
    EXPECT_EQ(rig.cancelled[0], std::vector<std::string>{"tembra.reminder.gone.10"});

    // An unreadable ledger empties the snapshot and leaves no timer.
    Rig failing;
    failing.ledger = {fire("e1", t0 + minuteMs)};
    failing.start();
    ASSERT_EQ(failing.scheduler->armedFireAtMs(), t0 + minuteMs);
    failing.ledgerFails = true;
    failing.tick();
    EXPECT_EQ(failing.scheduler->armedFireAtMs(), std::nullopt);
    EXPECT_EQ(failing.clock.pendingTimers(), 0u);
    failing.setClock(t0 + minuteMs);
    EXPECT_TRUE(failing.presented.empty());
}

TEST(ReminderFireScheduler, ComposedClosuresReadTheLedgerAndDegradeWhenTheirOwnerIsGone) {
    Testing::AccountDatabase database;
    auto ledger = std::make_shared<ScheduledReminderRepository>(
        database.pool, Testing::testIdentity(), std::make_shared<PermissiveLoggingPolicy>(),
        database.telemetry());
    auto scheduler = std::make_shared<NotificationScheduler>(
        nullptr, ledger, [] { return t0; }, PresentationHandoff::appOwned(45'000), nullptr);
    ledger->insert(ScheduledReminder::make("e1", t0 + minuteMs, std::nullopt, 10));

    auto fires = ReminderFireScheduler::ledgerFiresOf(scheduler);
    EXPECT_EQ(Async::blockOn(fires), std::vector<Fire>{fire("e1", t0 + minuteMs)});

    database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE scheduled_reminders"); });
    EXPECT_TRUE(Async::blockOn(fires).empty());

    scheduler.reset();
    EXPECT_TRUE(Async::blockOn(fires).empty());

    auto events = ReminderFireScheduler::eventsOf(std::weak_ptr<FederatedCalendarSource>{});
    EXPECT_EQ(Async::blockOn([&events] { return events("e1"); }), std::nullopt);
}

}  // namespace reminder_fire_scheduler_test
}  // namespace TembraCore
