#pragma once

// Unstructured tasks: `spawn` starts a task on an executor and returns a handle that can cancel it
// and await its result. The task owns its frame and its state is shared with the handle, so a task
// may outlive the handle and its caller; dropping the handle does not cancel it.

#include <condition_variable>
#include <type_traits>
#include <vector>

#include "Platform/Async/Task.h"

namespace Async {

namespace detail {

// Completion shared by a spawned task and its handles.
class SpawnStateBase {
  public:
    explicit SpawnStateBase(std::shared_ptr<CancellationState> cancellation)
        : cancellation(std::move(cancellation)) {}

    std::shared_ptr<CancellationState> cancellation;

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    void waitBlocking() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return finished_; });
    }

    // Registers an awaiting task; false when the task has already finished.
    bool addWaiter(std::shared_ptr<Waiter<bool>> waiter) {
        std::lock_guard lock(mutex_);
        if (finished_)
            return false;
        waiters_.push_back(std::move(waiter));
        return true;
    }

  protected:
    void markFinished() {
        std::vector<std::shared_ptr<Waiter<bool>>> waiters;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            waiters.swap(waiters_);
        }
        done_.notify_all();
        for (auto& waiter : waiters)
            waiter->fire(true);
    }

    mutable std::mutex mutex_;

  private:
    std::condition_variable done_;
    bool finished_ = false;
    std::vector<std::shared_ptr<Waiter<bool>>> waiters_;
};

template <class T>
class SpawnState : public SpawnStateBase {
  public:
    using SpawnStateBase::SpawnStateBase;

    void complete(T value) {
        {
            std::lock_guard lock(mutex_);
            value_.emplace(std::move(value));
        }
        markFinished();
    }
    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            error_ = error;
        }
        markFinished();
    }
    // Only after the task has finished.
    T result() {
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(error_);
        return *value_;
    }

  private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <>
class SpawnState<void> : public SpawnStateBase {
  public:
    using SpawnStateBase::SpawnStateBase;

    void complete() { markFinished(); }
    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            error_ = error;
        }
        markFinished();
    }
    void result() {
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(error_);
    }

  private:
    std::exception_ptr error_;
};

// The root frame of a spawned task: starts suspended, destroys itself when done.
struct Detached {
    struct promise_type : PromiseBase {
        Detached get_return_object() {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template <class T, class Make>
Detached runSpawned(Make make, std::shared_ptr<SpawnState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await make();
            state->complete();
        } else {
            T value = co_await make();
            state->complete(std::move(value));
        }
    } catch (...) {
        state->fail(std::current_exception());
    }
}

}  // namespace detail

template <class T>
class TaskHandle {
  public:
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}

    void cancel() const { state_->cancellation->cancel(); }
    bool isCancelled() const { return state_->cancellation->isCancelled(); }
    bool isFinished() const { return state_->isFinished(); }
    const std::shared_ptr<CancellationState>& cancellation() const { return state_->cancellation; }

    // `co_await handle.value()`: the task's result or its error. Cancelling the awaiting task does
    // not cancel this one, and the wait lasts until it ends.
    auto value() const { return ValueAwaiter{state_}; }

    // Blocks the calling thread until the task ends: for tests and the process entry only, never
    // from a task.
    T get() const {
        state_->waitBlocking();
        return state_->result();
    }

  private:
    struct ValueAwaiter {
        std::shared_ptr<detail::SpawnState<T>> state;
        bool await_ready() const { return state->isFinished(); }
        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            auto waiter =
                std::make_shared<detail::Waiter<bool>>(handle, handle.promise().context.executor);
            if (!state->addWaiter(waiter))
                return false;
            return waiter->arm();
        }
        T await_resume() { return state->result(); }
    };

    std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts `make()` (a callable returning a Task, kept alive until the task ends) on `executor`.
template <class Make>
auto spawn(
    Executor& executor, Make make,
    std::shared_ptr<CancellationState> cancellation = std::make_shared<CancellationState>()) {
    using TaskType = std::invoke_result_t<Make&>;
    using T = typename TaskType::value_type;
    auto state = std::make_shared<detail::SpawnState<T>>(std::move(cancellation));
    auto root = detail::runSpawned<T>(std::move(make), state);
    root.handle.promise().context = TaskContext{&executor, state->cancellation};
    executor.post([handle = root.handle] { handle.resume(); });
    return TaskHandle<T>(std::move(state));
}

// Runs a task on the shared pool and blocks until it ends: for tests and the process entry only.
template <class Make>
auto blockOn(Make make) {
    return spawn(ThreadPool::shared(), std::move(make)).get();
}

}  // namespace Async
