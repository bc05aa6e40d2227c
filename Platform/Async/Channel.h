#pragma once

// Asynchronous sequences: a channel carries values from any number of producers (any thread, never
// blocking) to one consuming task, with the buffering policy chosen at creation.
//
//  - unbounded: every value waits until taken;
//  - bufferingNewest(n): at most n wait; a new value pushes out the oldest waiting one;
//  - bufferingOldest(n): at most n wait; a new value is refused while n wait.
//
// `yield` reports what happened, handing back a value that was dropped. `finish` ends the sequence:
// the consumer still takes what waits, then gets nullopt; finishing with an error makes that
// end throw the error once (a throwing sequence), and nullopt follows. When the consuming task is
// cancelled while it waits, the sequence ends at once (waiting values are discarded) and later
// yields report `terminated`. The termination handler runs once, with the reason.

#include <deque>

#include "Platform/Async/Task.h"

namespace Async {

struct BufferingPolicy {
    enum class Kind { unbounded, bufferingNewest, bufferingOldest };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static BufferingPolicy unbounded() { return {}; }
    static BufferingPolicy bufferingNewest(std::size_t n) { return {Kind::bufferingNewest, n}; }
    static BufferingPolicy bufferingOldest(std::size_t n) { return {Kind::bufferingOldest, n}; }
};

template <class T>
struct YieldResult {
    enum class Kind { enqueued, dropped, terminated };
    Kind kind = Kind::enqueued;
    std::optional<T> droppedValue;  // for `dropped`: the value that did not make it in
};

enum class Termination { finished, cancelled };

template <class T>
class Channel {
  public:
    explicit Channel(BufferingPolicy policy = BufferingPolicy::unbounded())
        : state_(std::make_shared<State>(policy)) {}

    YieldResult<T> yield(T value) const { return state_->yield(std::move(value)); }
    void finish() const { state_->terminate(Termination::finished, false); }
    void finish(std::exception_ptr error) const {
        state_->terminate(Termination::finished, false, std::move(error));
    }
    void onTermination(UniqueFunction<void(Termination)> handler) const {
        std::lock_guard lock(state_->mutex);
        state_->onTermination = std::move(handler);
    }

    // `co_await channel.next()`: the next value, or nullopt once the sequence has ended.
    auto next() const { return NextAwaiter(state_); }

  private:
    using Slot = detail::Waiter<std::optional<T>>;

    struct State {
        explicit State(BufferingPolicy policy) : policy(policy) {}

        std::mutex mutex;
        BufferingPolicy policy;
        std::deque<T> buffer;
        std::shared_ptr<Slot> waiter;
        bool terminated = false;
        // Thrown to the consumer, once, where the sequence ends.
        std::exception_ptr failure;
        UniqueFunction<void(Termination)> onTermination;

        YieldResult<T> yield(T value) {
            using Kind = typename YieldResult<T>::Kind;
            std::unique_lock lock(mutex);
            if (terminated)
                return {Kind::terminated, std::nullopt};
            if (auto slot = std::move(waiter)) {
                waiter.reset();
                lock.unlock();
                slot->fire(std::move(value));
                return {Kind::enqueued, std::nullopt};
            }
            switch (policy.kind) {
                case BufferingPolicy::Kind::unbounded:
                    break;
                case BufferingPolicy::Kind::bufferingNewest:
                    if (policy.limit == 0)
                        return {Kind::dropped, std::move(value)};
                    if (buffer.size() >= policy.limit) {
                        T oldest = std::move(buffer.front());
                        buffer.pop_front();
                        buffer.push_back(std::move(value));
                        return {Kind::dropped, std::move(oldest)};
                    }
                    break;
                case BufferingPolicy::Kind::bufferingOldest:
                    if (buffer.size() >= policy.limit)
                        return {Kind::dropped, std::move(value)};
                    break;
            }
            buffer.push_back(std::move(value));
            return {Kind::enqueued, std::nullopt};
        }

        void terminate(Termination reason, bool discardBuffer, std::exception_ptr error = nullptr) {
            std::unique_lock lock(mutex);
            if (terminated)
                return;
            terminated = true;
            failure = std::move(error);
            if (discardBuffer)
                buffer.clear();
            auto slot = std::move(waiter);
            waiter.reset();
            auto handler = std::move(onTermination);
            lock.unlock();
            if (slot)
                slot->fire(std::nullopt);
            if (handler)
                handler(reason);
        }

        // What the consumer gets without waiting: a waiting value, or the end of the sequence.
        struct Polled {
            bool ready = false;
            std::optional<T> value;
        };
        Polled poll() {
            if (!buffer.empty()) {
                Polled polled{true, std::move(buffer.front())};
                buffer.pop_front();
                return polled;
            }
            return Polled{terminated, std::nullopt};
        }
    };

    struct NextAwaiter {
        explicit NextAwaiter(std::shared_ptr<State> state) : state(std::move(state)) {}

        std::shared_ptr<State> state;
        std::optional<T> ready;
        std::shared_ptr<Slot> slot;
        std::shared_ptr<CancellationState> cancellation;
        std::uint64_t cancelCallback = 0;

        bool await_ready() {
            std::lock_guard lock(state->mutex);
            auto polled = state->poll();
            if (!polled.ready)
                return false;
            ready = std::move(polled.value);
            return true;
        }

        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            const auto& context = handle.promise().context;
            slot = std::make_shared<Slot>(handle, context.executor);
            cancellation = context.cancellation;
            if (cancellation) {
                cancelCallback = cancellation->addCallback([weak = std::weak_ptr<State>(state)] {
                    if (auto strong = weak.lock())
                        strong->terminate(Termination::cancelled, true);
                });
            }
            {
                std::lock_guard lock(state->mutex);
                auto polled = state->poll();
                if (polled.ready) {
                    slot->fire(std::move(polled.value));
                } else {
                    state->waiter = slot;
                }
            }
            return slot->arm();
        }

        std::optional<T> await_resume() {
            if (slot && cancellation)
                cancellation->removeCallback(cancelCallback);
            std::optional<T> value = slot ? std::move(slot->outcome()) : std::move(ready);
            if (!value) {
                std::exception_ptr failure;
                {
                    std::lock_guard lock(state->mutex);
                    failure = std::exchange(state->failure, nullptr);
                }
                if (failure)
                    std::rethrow_exception(failure);
            }
            return value;
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace Async
