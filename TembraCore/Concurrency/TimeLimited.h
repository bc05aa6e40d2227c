#pragma once

#include <exception>
#include <optional>
#include <type_traits>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"

namespace TembraCore {

// Runs an asynchronous operation against a deadline on a clock, so a call into a slow service
// cannot hang its caller. The clock must outlive the call.
namespace TimeLimited {

struct TimedOut : std::exception {
    const char* what() const noexcept override { return "timed out"; }
    bool operator==(const TimedOut&) const { return true; }
};

namespace detail {

// Resumes the shared continuation when its scope ends, whichever way the child ends.
struct FinishSignal {
    Async::Continuation<int> continuation;
    int who;
    ~FinishSignal() { continuation.resume(who); }
};

}  // namespace detail

// The operation's value, its error, a cancellation error, or TimedOut when the deadline comes
// first. The operation and the timer are children of the caller: cancelling the caller cancels
// both, and whichever ends first decides. The call returns only after both children have ended, so
// after a timeout it waits until the operation has reacted to its cancellation.
template <class Make>
auto run(Async::Clock::Duration timeout, Async::Clock& clock, Make operation)
    -> Async::Task<typename std::invoke_result_t<Make&>::value_type> {
    using T = typename std::invoke_result_t<Make&>::value_type;
    const auto context = co_await Async::currentContext();
    std::optional<Async::TaskHandle<T>> work;
    std::optional<Async::TaskHandle<void>> timer;
    const int first = co_await Async::withContinuation<int>([&](Async::Continuation<int> done) {
        work = Async::spawn(
            Async::ThreadPool::shared(),
            [operation = std::move(operation), done]() mutable -> Async::Task<T> {
                detail::FinishSignal signal{done, 0};
                co_return co_await operation();
            },
            Async::CancellationState::linkedTo(context.cancellation));
        timer = Async::spawn(
            Async::ThreadPool::shared(),
            [&clock, timeout, done]() -> Async::Task<void> {
                detail::FinishSignal signal{done, 1};
                // The deadline counts from when the timer starts, not from the call.
                co_await Async::sleepUntil(clock, clock.now() + timeout);
            },
            Async::CancellationState::linkedTo(context.cancellation));
    });
    if (first == 0) {
        timer->cancel();
        try {
            co_await timer->value();
        } catch (...) {
        }
        co_return co_await work->value();
    }
    work->cancel();
    try {
        co_await work->value();
    } catch (...) {
    }
    co_await timer->value();  // rethrows the cancellation that ended the timer early
    throw TimedOut();
}

// The same on the continuous clock.
template <class Make>
auto run(Async::Clock::Duration timeout, Make operation) {
    return run(timeout, Async::ContinuousClock::shared(), std::move(operation));
}

// The operation's value, or nullopt when the deadline comes first or the caller is cancelled. The
// operation runs in a task of its own that is never cancelled: after a timeout it runs to its end
// and its value is dropped. The timer is awaited before the call returns.
template <class Make>
auto valueOrNil(Async::Clock::Duration timeout, Async::Clock& clock, Make operation)
    -> Async::Task<std::optional<typename std::invoke_result_t<Make&>::value_type>> {
    using T = typename std::invoke_result_t<Make&>::value_type;
    Async::Channel<std::optional<T>> first(Async::BufferingPolicy::bufferingOldest(1));
    Async::spawn(Async::ThreadPool::shared(),
                 [operation = std::move(operation), first]() mutable -> Async::Task<void> {
                     T value = co_await operation();
                     first.yield(std::optional<T>(std::move(value)));
                 });
    // The deadline is taken now, so a timer cancelled before it ever ran never touches the clock.
    const auto deadline = clock.now() + timeout;
    auto timer =
        Async::spawn(Async::ThreadPool::shared(), [&clock, deadline, first]() -> Async::Task<void> {
            try {
                co_await Async::sleepUntil(clock, deadline);
            } catch (const Async::CancellationError&) {
            }
            first.yield(std::nullopt);
        });
    auto result = co_await first.next();
    // The clock need only outlive the call: the timer is waited for, so it never schedules or
    // cancels on the clock after we return.
    timer.cancel();
    try {
        co_await timer.value();
    } catch (...) {
    }
    first.finish();
    co_return result ? std::move(*result) : std::nullopt;
}

template <class Make>
auto valueOrNil(Async::Clock::Duration timeout, Make operation) {
    return valueOrNil(timeout, Async::ContinuousClock::shared(), std::move(operation));
}

}  // namespace TimeLimited
}  // namespace TembraCore
