#pragma once

// One-shot continuations: bridge a callback-style operation into a task.
//
//     int n = co_await withContinuation<int>([&](Continuation<int> c) { startWork(std::move(c));
//     });
//
// The continuation may be resumed from any thread, before or after the task has suspended; it is
// resumed at most once (later resumes are ignored and reported by their false result).

#include "Platform/Async/Task.h"

namespace Async {

template <class T>
class Continuation {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

  public:
    explicit Continuation(std::shared_ptr<detail::Waiter<Outcome>> waiter)
        : waiter_(std::move(waiter)) {}

    bool resume(T value) const { return waiter_->fire(Outcome{std::move(value), nullptr}); }
    bool resumeThrowing(std::exception_ptr error) const {
        return waiter_->fire(Outcome{std::nullopt, error});
    }

    static T take(Outcome& outcome) {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return std::move(*outcome.value);
    }

    using OutcomeType = Outcome;

  private:
    std::shared_ptr<detail::Waiter<Outcome>> waiter_;
};

template <>
class Continuation<void> {
    struct Outcome {
        std::exception_ptr error;
    };

  public:
    explicit Continuation(std::shared_ptr<detail::Waiter<Outcome>> waiter)
        : waiter_(std::move(waiter)) {}

    bool resume() const { return waiter_->fire(Outcome{nullptr}); }
    bool resumeThrowing(std::exception_ptr error) const { return waiter_->fire(Outcome{error}); }

    static void take(Outcome& outcome) {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    }

    using OutcomeType = Outcome;

  private:
    std::shared_ptr<detail::Waiter<Outcome>> waiter_;
};

namespace detail {

template <class T, class Start>
struct ContinuationAwaiter {
    using Outcome = typename Continuation<T>::OutcomeType;
    Start start;
    std::shared_ptr<Waiter<Outcome>> waiter;

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        waiter = std::make_shared<Waiter<Outcome>>(handle, handle.promise().context.executor);
        auto keep = waiter;
        start(Continuation<T>(keep));
        return keep->arm();
    }
    T await_resume() { return Continuation<T>::take(waiter->outcome()); }
};

}  // namespace detail

template <class T, class Start>
detail::ContinuationAwaiter<T, Start> withContinuation(Start start) {
    return {std::move(start), nullptr};
}

}  // namespace Async
