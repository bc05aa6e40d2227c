#pragma once

// Actors: objects whose state is touched only on their own serial executor.
//
//     class Counter : public Async::Actor {
//     public:
//         Async::Task<int> increment() {
//             co_await enter();      // from here on, on this actor's executor
//             co_return ++count_;
//         }
//     private:
//         int count_ = 0;
//     };
//
// Every method that touches state starts with `co_await enter()`. An await inside a method lets
// other calls in, so state read before an await must be re-read after it. The awaiting caller is
// resumed on its own executor when the method returns. A task that may outlive the caller's
// reference keeps the actor alive itself (hold actors in shared_ptr and capture it).

#include "Platform/Async/Task.h"

namespace Async {

class Actor {
  public:
    explicit Actor(Executor& target = ThreadPool::shared()) : executor_(target) {}
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    SerialExecutor& executor() { return executor_; }
    // True while the calling thread runs on this actor.
    bool isIsolated() const { return executor_.isCurrent(); }

  protected:
    auto enter() { return resumeOn(executor_); }

  private:
    SerialExecutor executor_;
};

// `co_await enterMainActor()`: continue on the main actor.
inline auto enterMainActor() {
    return resumeOn(MainActor::executor());
}

}  // namespace Async
