#pragma once

// Tasks on C++20 coroutines.
//
// A `Task<T>` is a lazy coroutine: it starts when awaited (or spawned, see Spawn.h) and resumes its
// awaiter when it returns or throws. Every running task has a context: the executor it runs on
// and its cancellation state. An awaited task inherits both from its awaiter, and whatever a task
// waits on (a child task, a channel, a sleep, a continuation) resumes it on its current executor.
// `co_await resumeOn(executor)` moves the task to another executor; an actor method starts with
// `co_await enter()` (Actor.h) and so runs on the actor's serial executor, letting other calls in
// at each of its own suspension points, exactly like an actor's reentrancy.
//
// GCC 12 miscompiles `co_await` inside an if-condition (`if (co_await x)` hangs or traps): bind the
// result to a local first. Loop conditions (`while (auto v = co_await ch.next())`) are fine. It has
// also been seen to miscompile a structured binding inside a coroutine body, and to destroy twice a
// temporary with captures (a lambda holding strings, say) created inside a co_await expression:
// unpack by hand, and build such arguments in named locals before awaiting.

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Executor.h"

namespace Async {

// Where a task runs and how it is cancelled.
struct TaskContext {
    Executor* executor = nullptr;
    std::shared_ptr<CancellationState> cancellation;
};

namespace detail {

struct PromiseBase {
    TaskContext context;
    std::coroutine_handle<> continuation;
    Executor* continuationExecutor = nullptr;
    std::exception_ptr exception;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            PromiseBase& promise = self.promise();
            if (!promise.continuation)
                return std::noop_coroutine();
            Executor* target = promise.continuationExecutor;
            if (target == nullptr || target == promise.context.executor) {
                return promise.continuation;
            }
            target->post([handle = promise.continuation] { handle.resume(); });
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <class P>
concept TaskPromise = std::is_base_of_v<PromiseBase, P>;

// Resumes a suspended task on its executor (inline when it has none).
inline void resumeOn(Executor* executor, std::coroutine_handle<> handle) {
    if (executor == nullptr) {
        handle.resume();
    } else {
        executor->post([handle] { handle.resume(); });
    }
}

// The shared wake-up point of one suspension, for primitives whose wake-up may race with the
// suspension itself: the waker may fire before the awaiting task has finished suspending. Firing
// records the outcome; the task is resumed by whichever of `fire` and `arm` comes second, so it is
// resumed exactly once and never before it has suspended.
template <class Outcome>
class Waiter {
  public:
    Waiter(std::coroutine_handle<> handle, Executor* executor)
        : handle_(handle), executor_(executor) {}

    // Returns false when another outcome was recorded first.
    bool fire(Outcome outcome) {
        std::unique_lock lock(mutex_);
        if (outcome_)
            return false;
        outcome_.emplace(std::move(outcome));
        const bool resume = armed_;
        lock.unlock();
        if (resume)
            resumeOn(executor_, handle_);
        return true;
    }

    // Called last in await_suspend; false means an outcome is already in and the task must not
    // suspend. After true the awaiter must not touch its frame: the task may already be running.
    bool arm() {
        std::lock_guard lock(mutex_);
        if (outcome_)
            return false;
        armed_ = true;
        return true;
    }

    // Read once the task has been resumed.
    Outcome& outcome() { return *outcome_; }

  private:
    std::mutex mutex_;
    std::coroutine_handle<> handle_;
    Executor* executor_;
    std::optional<Outcome> outcome_;
    bool armed_ = false;
};

}  // namespace detail

namespace detail {

// Where a task keeps its result until its awaiter takes it.
template <class T>
struct ResultPromise : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        if (exception)
            std::rethrow_exception(exception);
        return std::move(*value);
    }
};

template <>
struct ResultPromise<void> : PromiseBase {
    void return_void() noexcept {}
    void take() {
        if (exception)
            std::rethrow_exception(exception);
    }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
  public:
    using value_type = T;
    struct promise_type : detail::ResultPromise<T> {
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    auto operator co_await() && noexcept { return Awaiter{handle_}; }

  private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}

    struct Awaiter {
        std::coroutine_handle<promise_type> handle;
        bool await_ready() const noexcept { return false; }
        template <detail::TaskPromise P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            auto& promise = handle.promise();
            promise.context = parent.promise().context;
            promise.continuation = parent;
            promise.continuationExecutor = parent.promise().context.executor;
            return handle;
        }
        T await_resume() { return handle.promise().take(); }
    };

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

struct ResumeOnAwaiter {
    Executor& executor;
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        auto& context = handle.promise().context;
        const bool already = context.executor == &executor && executor.isCurrent();
        context.executor = &executor;
        if (already)
            return false;
        executor.post([handle] { handle.resume(); });
        return true;
    }
    void await_resume() const noexcept {}
};

struct ContextAwaiter {
    TaskContext context;
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) noexcept {
        context = handle.promise().context;
        return false;
    }
    TaskContext await_resume() { return std::move(context); }
};

struct CancelledAwaiter {
    bool cancelled = false;
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) noexcept {
        const auto& state = handle.promise().context.cancellation;
        cancelled = state && state->isCancelled();
        return false;
    }
    bool await_resume() const noexcept { return cancelled; }
};

}  // namespace detail

// Moves the awaiting task to `executor`; it continues inline when it already runs there.
inline detail::ResumeOnAwaiter resumeOn(Executor& executor) {
    return {executor};
}

// `co_await currentContext()`: the executor and cancellation state of the awaiting task.
inline detail::ContextAwaiter currentContext() {
    return {};
}

// `co_await isCancelled()`: whether the awaiting task has been cancelled.
inline detail::CancelledAwaiter isCancelled() {
    return {};
}

// `co_await checkCancellation()`: throws CancellationError when the awaiting task is cancelled.
inline Task<void> checkCancellation() {
    const bool cancelled = co_await isCancelled();
    if (cancelled)
        throw CancellationError();
    co_return;
}

}  // namespace Async
