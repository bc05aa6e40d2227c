#include "TembraCore/Notifications/ReminderFireScheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Calendar/FederatedCalendarSource.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Notifications/NotificationScheduler.h"

namespace TembraCore {
namespace reminder_fire_scheduler_detail {

Async::Task<std::vector<ReminderFirePolicy::Fire>> readLedger(
    std::weak_ptr<NotificationScheduler> weak) {
    auto scheduler = weak.lock();
    if (!scheduler)
        co_return std::vector<ReminderFirePolicy::Fire>{};
    co_await Async::resumeOn(scheduler->executor());
    try {
        co_return scheduler->ledgerFires();
    } catch (const std::exception&) {
        co_return std::vector<ReminderFirePolicy::Fire>{};
    }
}

Async::Task<std::optional<FederatedEvent>> lookUpEvent(std::weak_ptr<FederatedCalendarSource> weak,
                                                       std::string id) {
    auto calendar = weak.lock();
    if (!calendar)
        co_return std::nullopt;
    try {
        co_return co_await calendar->event(std::move(id));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace reminder_fire_scheduler_detail

struct ReminderFireScheduler::State : std::enable_shared_from_this<State> {
    LedgerFires ledgerFires;
    ResolveEvent resolveEvent;
    CancelOSPair cancelOSPair;
    Present present;
    Async::Clock* clock = nullptr;
    Async::Executor* mainActor = nullptr;
    NotificationCenter* workspaceCenter = nullptr;
    std::vector<ReminderFirePolicy::Fire> snapshot;
    ReminderFirePolicy::FireKeySet processed;
    std::optional<std::uint64_t> timer;
    std::optional<std::int64_t> timerFireAtMs;  // ms since 1970 UTC
    std::optional<NotificationCenter::ObserverToken> wakeObserver;
    bool isTicking = false;
    bool needsRetick = false;
    // Set by stop(): a pass still running then finishes without arming a timer.
    bool isStopped = false;
    TembraLogger log{"reminder"};

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now()).count();
    }

    void disarm() {
        if (timer)
            clock->cancelTimer(*timer);
        timer.reset();
        timerFireAtMs.reset();
    }

    void stop() {
        isStopped = true;
        disarm();
        if (wakeObserver)
            workspaceCenter->removeObserver(*wakeObserver);
        wakeObserver.reset();
    }

    // Every trigger holds the scheduler weakly: a scheduler gone by then runs nothing.
    static Async::Task<void> tickIfAlive(std::weak_ptr<State> weak) {
        auto self = weak.lock();
        if (!self)
            co_return;
        co_await pass(self);
    }

    void spawnTick() {
        Async::spawn(*mainActor, [weak = weak_from_this()] { return tickIfAlive(weak); });
    }

    void arm(std::int64_t fireAtMs) {
        // The clock fires on its own thread; the pass belongs on the main actor.
        const std::int64_t deadlineMs = std::max(fireAtMs, nowMs());
        timerFireAtMs = fireAtMs;
        timer = clock->scheduleTimer(
            std::chrono::milliseconds(deadlineMs), [weak = weak_from_this(), executor = mainActor] {
                Async::spawn(*executor, [weak] { return tickIfAlive(weak); });
            });
    }

    Async::Task<std::optional<FederatedEvent>> lookUp(std::string eventId) {
        try {
            co_return co_await resolveEvent(std::move(eventId));
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }

    Async::Task<void> withdraw(std::string identifier) {
        try {
            std::vector<std::string> identifiers{std::move(identifier)};
            co_await cancelOSPair(std::move(identifiers));
        } catch (const std::exception&) {
            log.warn("app-owned reminder fire: operating-system copy could not be withdrawn");
        }
    }

    Async::Task<std::vector<ReminderFirePolicy::Fire>> readLedger() {
        try {
            co_return co_await ledgerFires();
        } catch (const std::exception&) {
            co_return std::vector<ReminderFirePolicy::Fire>{};
        }
    }

    static Async::Task<void> pass(std::shared_ptr<State> self) {
        co_await Async::resumeOn(*self->mainActor);
        if (self->isTicking) {
            self->needsRetick = true;
            co_return;
        }
        self->isTicking = true;

        const auto batch =
            ReminderFirePolicy::batch(self->nowMs(), self->snapshot, self->processed);
        // Marked before anything is shown, so a pass folded in behind this one cannot show it too.
        for (const auto& key : batch.keys())
            self->processed.insert(key);

        for (const auto& fire : batch.presented) {
            auto event = co_await self->lookUp(fire.calendarEventId);
            co_await self->withdraw(fire.identifier);
            if (!event) {
                self->log.debug(
                    "app-owned reminder fire: event no longer resolvable; skipped (OS "
                    "pair cancelled)");
                continue;
            }
            if (self->present)
                self->present(*event, fire);
        }

        auto fires = co_await self->readLedger();
        self->snapshot = std::move(fires);

        // A fire that left the ledger is forgotten, so planning it again makes it fire again.
        ReminderFirePolicy::FireKeySet stillPlanned;
        for (const auto& fire : self->snapshot) {
            ReminderFirePolicy::FireKey key{fire.identifier, fire.firesAtMs};
            if (self->processed.count(key) != 0)
                stillPlanned.insert(std::move(key));
        }
        self->processed = std::move(stillPlanned);

        self->disarm();
        const auto next = ReminderFirePolicy::nextFireAtMs(self->nowMs(), self->snapshot);
        if (next && !self->isStopped)
            self->arm(*next);

        self->isTicking = false;
        if (self->needsRetick && !self->isStopped) {
            self->needsRetick = false;
            self->spawnTick();
        }
    }
};

ReminderFireScheduler::ReminderFireScheduler(LedgerFires ledgerFires, ResolveEvent resolveEvent,
                                             CancelOSPair cancelOSPair, Present present,
                                             Async::Clock& clock, Async::Executor& mainActor,
                                             NotificationCenter& workspaceCenter)
    : state_(std::make_shared<State>()) {
    state_->ledgerFires = std::move(ledgerFires);
    state_->resolveEvent = std::move(resolveEvent);
    state_->cancelOSPair = std::move(cancelOSPair);
    state_->present = std::move(present);
    state_->clock = &clock;
    state_->mainActor = &mainActor;
    state_->workspaceCenter = &workspaceCenter;
}

ReminderFireScheduler::~ReminderFireScheduler() {
    state_->stop();
}

Async::Task<void> ReminderFireScheduler::start() {
    auto self = state_;
    co_await Async::resumeOn(*self->mainActor);
    self->isStopped = false;
    if (!self->wakeObserver) {
        self->wakeObserver = self->workspaceCenter->addObserver(
            std::string(systemDidWake), nullptr, *self->mainActor,
            [weak = std::weak_ptr<State>(self)](const Notification&) {
                if (auto alive = weak.lock())
                    alive->spawnTick();
            });
    }
    co_await State::pass(self);
}

Async::Task<void> ReminderFireScheduler::tick() {
    return State::pass(state_);
}

void ReminderFireScheduler::stop() {
    state_->stop();
}

ReminderFireScheduler::LedgerFires ReminderFireScheduler::ledgerFiresOf(
    std::weak_ptr<NotificationScheduler> scheduler) {
    return [scheduler] { return reminder_fire_scheduler_detail::readLedger(scheduler); };
}

ReminderFireScheduler::ResolveEvent ReminderFireScheduler::eventsOf(
    std::weak_ptr<FederatedCalendarSource> calendar) {
    return [calendar](std::string id) {
        return reminder_fire_scheduler_detail::lookUpEvent(calendar, std::move(id));
    };
}

std::optional<std::int64_t> ReminderFireScheduler::armedFireAtMs() const {
    return state_->timerFireAtMs;
}

}  // namespace TembraCore
