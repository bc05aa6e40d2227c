#pragma once

// Clocks and sleeping. Everything that waits for time goes through a `Clock`, so tests inject a
// `ManualClock` and run on virtual time: a sleeper wakes when the test advances the clock past its
// deadline, never because real time passed.

#include <chrono>
#include <cstdint>

#include "Platform/Async/Task.h"

namespace Async {

class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    // An instant of this clock: the time since the clock's own origin.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Runs `fire` once the clock reaches `deadline` (at once, on this thread, when it already has).
    // Returns an id for `cancelTimer`; a fired or cancelled timer's id is ignored.
    virtual std::uint64_t scheduleTimer(Instant deadline, Job fire) = 0;
    virtual void cancelTimer(std::uint64_t id) = 0;
};

// The monotonic clock that keeps counting while the computer sleeps (CLOCK_BOOTTIME), with one
// timer thread for the whole process.
class ContinuousClock final : public Clock {
  public:
    static ContinuousClock& shared();

    Instant now() const override;
    std::uint64_t scheduleTimer(Instant deadline, Job fire) override;
    void cancelTimer(std::uint64_t id) override;

  private:
    ContinuousClock();
    struct State;
    State* state_;
};

// The wall clock: instants are the time since 1970-01-01 00:00 UTC (CLOCK_REALTIME), and a timer
// fires once the wall clock reads its deadline. The deadline is absolute, so time the computer
// spends asleep counts and a clock set forward fires what it passed; one timer thread for the
// whole process.
class SystemWallClock final : public Clock {
  public:
    static SystemWallClock& shared();

    Instant now() const override;
    std::uint64_t scheduleTimer(Instant deadline, Job fire) override;
    void cancelTimer(std::uint64_t id) override;

  private:
    SystemWallClock();
    struct State;
    State* state_;
};

// Virtual time for tests: starts at `start` (zero by default; a wall-clock test starts at a UTC
// instant) and moves only when told to.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(Instant start = Instant{0});
    ~ManualClock() override;

    Instant now() const override;
    std::uint64_t scheduleTimer(Instant deadline, Job fire) override;
    void cancelTimer(std::uint64_t id) override;

    // Moves time forward, firing due timers in deadline order with `now` set to each deadline.
    void advance(Duration by);
    void advanceTo(Instant instant);
    // Sets the time, backwards too, as a clock set by hand does: timers due by then fire (each
    // with `now` at the new time) and later ones stay pending.
    void set(Instant instant);
    // Timers scheduled and neither fired nor cancelled: lets a test wait until a sleeper is asleep.
    std::size_t pendingTimers() const;
    // Blocks the calling thread until exactly `count` timers are pending.
    void waitForPendingTimers(std::size_t count) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Suspends the task until `clock` reaches `deadline`. Throws CancellationError when the task is
// cancelled before or during the sleep.
Task<void> sleepUntil(Clock& clock, Clock::Instant deadline);
Task<void> sleep(Clock& clock, Clock::Duration duration);
// On the continuous clock.
Task<void> sleep(Clock::Duration duration);

}  // namespace Async
