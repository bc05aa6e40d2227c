#pragma once

// Waiting for a piece of work with a bound on a clock, without taking its result: a stop that
// drains its producers gives up on one that takes too long and decides itself what happens to it.

#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Async/Task.h"

namespace Async {

// True when `work` ended (returned or threw) by `deadline` on `clock`. The work is never cancelled
// here; the timer is waited for, so it never touches the clock after this returns.
inline Task<bool> endsBy(Clock& clock, Clock::Instant deadline, TaskHandle<void> work) {
    Channel<bool> first(BufferingPolicy::bufferingOldest(1));
    spawn(ThreadPool::shared(), [work, first]() -> Task<void> {
        try {
            co_await work.value();
        } catch (...) {
        }
        first.yield(true);
    });
    Clock* timerClock = &clock;
    auto timer = spawn(ThreadPool::shared(), [timerClock, deadline, first]() -> Task<void> {
        try {
            co_await sleepUntil(*timerClock, deadline);
        } catch (const CancellationError&) {
            co_return;
        }
        first.yield(false);
    });
    const auto winner = co_await first.next();
    timer.cancel();
    try {
        co_await timer.value();
    } catch (...) {
    }
    co_return winner.value_or(false);
}

}  // namespace Async
