#pragma once

// Notices when the local day of the display calendar changes at midnight and announces it with
// `displayTimeContextChanged`, so every day-bucketed surface repaints. A one-shot wall-clock timer
// waits for the next midnight; the same check runs on clock changes and on returning to the
// foreground, since a timer alone misses a clock set by hand past midnight.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TembraCore/Calendar/GregorianCalendar.h"

namespace Async {
class Clock;
class Executor;
}  // namespace Async

namespace TembraCore {

class NotificationCenter;

class DayRolloverObserver {
  public:
    // The display calendar, read anew at every use (the store's `calendar()`).
    using CalendarSource = std::function<GregorianCalendar()>;

    // `clock` is a wall clock (instants since 1970 UTC); its timers and the context notification
    // run their work as jobs on `mainActor`, which every call here must run on. The center, the
    // clock and the executor outlive the observer.
    DayRolloverObserver(NotificationCenter& center, CalendarSource calendar, Async::Clock& clock,
                        Async::Executor& mainActor);
    ~DayRolloverObserver();
    DayRolloverObserver(const DayRolloverObserver&) = delete;
    DayRolloverObserver& operator=(const DayRolloverObserver&) = delete;

    // Idempotent: registers for the context notification once and arms the timer.
    void start();
    void stop();
    // Posts the context notification when the local day changed since last seen, then re-arms;
    // does nothing while stopped.
    void checkDay();

    bool isRunning() const;
    // The midnight (ms since 1970 UTC) the timer waits for; nothing when disarmed.
    std::optional<std::int64_t> armedBoundaryMs() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace TembraCore
