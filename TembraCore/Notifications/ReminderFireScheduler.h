#pragma once

// While the application runs it shows meeting reminders itself: this scheduler sleeps on the wall
// clock until the next ledger fire, hands each due fire to the in-app presenter and withdraws the
// operating system's copy of it, so the user never gets both. Every pass re-reads the ledger; a
// system wake starts a pass at once, since a sleeping computer misses the timer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/FederatedEvent.h"
#include "TembraCore/Notifications/ReminderFirePolicy.h"

namespace Async {
class Clock;
class Executor;
}  // namespace Async

namespace TembraCore {

class FederatedCalendarSource;
class NotificationCenter;
class NotificationScheduler;

class ReminderFireScheduler {
  public:
    // Posted on the workspace centre when the computer has woken from sleep.
    static constexpr const char* systemDidWake = "tembra.systemDidWake";

    // The current fires of the reminder ledger; an unreadable ledger yields none.
    using LedgerFires = std::function<Async::Task<std::vector<ReminderFirePolicy::Fire>>()>;
    // The merged calendar's event with this id; none when it is gone.
    using ResolveEvent = std::function<Async::Task<std::optional<FederatedEvent>>(std::string)>;
    // Removes the pending and the delivered operating-system notifications with these identifiers.
    using CancelOSPair = std::function<Async::Task<void>(std::vector<std::string>)>;
    // Shows the reminder in the application; runs on the main actor.
    using Present = std::function<void(const FederatedEvent&, const ReminderFirePolicy::Fire&)>;

    // `clock` is a wall clock (instants since 1970 UTC), so time spent asleep counts towards a
    // deadline. Passes, timer and wake deliveries run on `mainActor`. The clock, the executor and
    // the workspace centre outlive the scheduler.
    ReminderFireScheduler(LedgerFires ledgerFires, ResolveEvent resolveEvent,
                          CancelOSPair cancelOSPair, Present present, Async::Clock& clock,
                          Async::Executor& mainActor, NotificationCenter& workspaceCenter);
    ~ReminderFireScheduler();
    ReminderFireScheduler(const ReminderFireScheduler&) = delete;
    ReminderFireScheduler& operator=(const ReminderFireScheduler&) = delete;

    // Observes system wakes, then runs the first pass. Called once.
    Async::Task<void> start();
    // One pass; a request while a pass runs is folded into exactly one further pass.
    Async::Task<void> tick();
    // Disarms the timer and stops observing wakes; a running pass finishes.
    void stop();

    // The closures as the application composes them: each holds its owner weakly and degrades
    // when the owner is gone or fails (no fires, no event), so a pass never fails.
    static LedgerFires ledgerFiresOf(std::weak_ptr<NotificationScheduler> scheduler);
    static ResolveEvent eventsOf(std::weak_ptr<FederatedCalendarSource> calendar);

    // The fire time (ms since 1970 UTC) the timer waits for; none when disarmed.
    std::optional<std::int64_t> armedFireAtMs() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace TembraCore
