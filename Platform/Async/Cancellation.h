#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Async/UniqueFunction.h"

namespace Async {

// Thrown by cancellation points (sleep, checkCancellation) of a cancelled task.
class CancellationError : public std::exception {
  public:
    const char* what() const noexcept override { return "task cancelled"; }
};

// The cancellation flag of a task, shared by the task, its handle and the children it awaits.
// Cancellation is cooperative: it sets the flag and runs the registered callbacks, which wake
// whatever the task waits on; the task itself decides what to do.
class CancellationState {
  public:
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Sets the flag and runs the callbacks once, outside the lock, on the calling thread.
    void cancel();

    // Registers a callback; runs it at once (and returns 0) when already cancelled.
    std::uint64_t addCallback(Job callback);
    // Forgets a callback. A callback already running is not waited for.
    void removeCallback(std::uint64_t id);

    // A state that is cancelled whenever the parent is. The link is dropped with the child.
    static std::shared_ptr<CancellationState> linkedTo(
        const std::shared_ptr<CancellationState>& parent);

    ~CancellationState();

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<std::pair<std::uint64_t, Job>> callbacks_;
    std::weak_ptr<CancellationState> parent_;
    std::uint64_t parentCallback_ = 0;
};

}  // namespace Async
