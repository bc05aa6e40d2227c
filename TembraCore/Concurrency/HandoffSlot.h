#pragma once

#include <cassert>
#include <optional>
#include <vector>

#include "Platform/Async/Continuation.h"

namespace TembraCore {

// Hands exactly one value from a producer to a consumer on the main actor, and lets either side
// give up cleanly: the producer offers, the consumer waits in `settled()` and takes, and a consumer
// that goes away discards the slot (and disposes of a value that nobody took). Main actor only.
template <class T>
class HandoffSlot {
  public:
    enum class State { open, offered, taken, discarded };

    State state() const { return state_; }

    // False (storing nothing) unless the slot is still open; the caller then keeps the value.
    bool offer(T value) {
        if (state_ != State::open)
            return false;
        held_ = std::move(value);
        state_ = State::offered;
        resumeWaiters();
        return true;
    }

    std::optional<T> take() {
        if (state_ != State::offered || !held_)
            return std::nullopt;
        state_ = State::taken;
        return std::exchange(held_, std::nullopt);
    }

    // Final. Returns the value that was offered and not taken; the caller owns it.
    std::optional<T> discard() {
        std::optional<T> result;
        if (state_ == State::offered)
            result = std::exchange(held_, std::nullopt);
        held_.reset();
        state_ = State::discarded;
        resumeWaiters();
        return result;
    }

    // Returns once the slot has left `open`; the caller then reads `state()`.
    Async::Task<void> settled() {
        if (state_ != State::open)
            co_return;
        assert(Async::MainActor::isCurrent() && "HandoffSlot used off the main actor");
        co_await Async::withContinuation<void>(
            [this](Async::Continuation<void> waiter) { waiters_.push_back(std::move(waiter)); });
    }

  private:
    void resumeWaiters() {
        auto waiters = std::exchange(waiters_, {});
        for (auto& waiter : waiters)
            waiter.resume();
    }

    State state_ = State::open;
    std::optional<T> held_;
    std::vector<Async::Continuation<void>> waiters_;
};

}  // namespace TembraCore
