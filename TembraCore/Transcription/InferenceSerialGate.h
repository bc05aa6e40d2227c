#pragma once

// Lets one speech-model inference run at a time across the providers of a session, and serves
// the waiting ones strictly in the order they asked: the microphone and system channels never
// decode at the same moment, and neither can starve the other.

#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <type_traits>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Continuation.h"

namespace TembraCore {

class InferenceSerialGate final : public Async::Actor {
  public:
    InferenceSerialGate() = default;

    // Returns once the caller holds the gate. A queued caller cannot be cancelled out of the
    // queue: it gets the gate in turn, and its body may then notice the cancellation.
    Async::Task<void> acquire();
    // Hands the gate to the oldest waiter, or frees it. Only the holder calls it, once per
    // acquire.
    Async::Task<void> release();
    // Callers queued behind the holder.
    Async::Task<std::size_t> waitingCount();

    // Runs the body while holding the gate and releases it however the body ends.
    template <class Make>
    auto run(Make body) -> Async::Task<typename std::invoke_result_t<Make&>::value_type> {
        using T = typename std::invoke_result_t<Make&>::value_type;
        co_await acquire();
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await body();
            } catch (...) {
                failure = std::current_exception();
            }
            co_await release();
            if (failure)
                std::rethrow_exception(failure);
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await body());
            } catch (...) {
                failure = std::current_exception();
            }
            co_await release();
            if (failure)
                std::rethrow_exception(failure);
            co_return std::move(*value);
        }
    }

  private:
    bool isHeld_ = false;
    std::deque<Async::Continuation<void>> waiters_;  // oldest first; never holds the holder
};

}  // namespace TembraCore
