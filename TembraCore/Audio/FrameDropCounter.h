#pragma once

#include <atomic>
#include <string>

#include "Platform/Async/Channel.h"

namespace TembraCore {

// Counts the values a bounded real-time channel threw away, and lets its owner warn once. Safe
// from any thread, lock-free; the counts order nothing else, so relaxed ordering suffices.
class FrameDropCounter {
  public:
    explicit FrameDropCounter(std::string label) : label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    int dropped() const { return dropped_.load(std::memory_order_relaxed); }

    void recordDrop() { dropped_.fetch_add(1, std::memory_order_relaxed); }
    // True exactly once: on the first call made after something was dropped.
    bool claimFirstReport() {
        if (dropped() <= 0)
            return false;
        bool expected = false;
        return reported_.compare_exchange_strong(expected, true, std::memory_order_relaxed);
    }
    // Sends `value`, counting a value the channel's buffering limit pushed out or refused.
    template <class T>
    Async::YieldResult<T> yield(T value, const Async::Channel<T>& channel) {
        auto result = channel.yield(std::move(value));
        if (result.kind == Async::YieldResult<T>::Kind::dropped)
            recordDrop();
        return result;
    }

  private:
    std::string label_;
    std::atomic<int> dropped_{0};
    std::atomic<bool> reported_{false};
};

}  // namespace TembraCore
