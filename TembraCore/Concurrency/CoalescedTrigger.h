#pragma once

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"

namespace TembraCore {

// Turns a burst of change signals into one piece of work, done once a fixed window after the first
// signal of the burst. Callers write:
// `const bool fire = co_await trigger.trigger(); if (fire) refresh();`.
class CoalescedTrigger : public Async::Actor {
  public:
    // Sleeps for the given seconds; never fails.
    using Sleep = Async::UniqueFunction<Async::Task<void>(double)>;

    // Sleeps on `clock`; a cancelled sleep simply returns early. Seconds whose nanosecond count is
    // not finite or outside (-1, 2^64) are a programming error and end the process.
    static Sleep standardSleep(Async::Clock& clock);

    explicit CoalescedTrigger(double window = 0.25,
                              Sleep sleep = standardSleep(Async::ContinuousClock::shared()));

    // True for the caller that fires (after the window), false at once while a firing is pending.
    Async::Task<bool> trigger();

  private:
    const double window_;
    Sleep sleep_;
    bool fireScheduled_ = false;
};

}  // namespace TembraCore
