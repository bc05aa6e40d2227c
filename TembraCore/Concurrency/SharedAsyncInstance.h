#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"

namespace TembraCore {

// Makes an expensive value once and gives the same instance to every concurrent and later caller;
// a failed making (an absent result) is forgotten so the next call tries again. The making runs in
// a task of its own that no caller's cancellation reaches.
template <class T>
class SharedAsyncInstance : public Async::Actor {
  public:
    using Make = Async::UniqueFunction<Async::Task<std::optional<T>>()>;

    Async::Task<std::optional<T>> value(Make make) {
        co_await enter();
        while (task_) {
            auto cached = *task_;
            const auto noted = generation_;
            auto result = co_await cached.value();
            if (result)
                co_return result;
            // A late waker must not drop a newer making that another caller started meanwhile.
            if (generation_ == noted)
                task_.reset();
        }
        if (generation_ == std::numeric_limits<std::int64_t>::max())
            std::abort();
        const auto mine = ++generation_;
        auto handle = Async::spawn(Async::ThreadPool::shared(), std::move(make));
        task_ = handle;
        auto result = co_await handle.value();
        if (!result && generation_ == mine)
            task_.reset();
        co_return result;
    }

    std::int64_t generation() const { return generation_; }

  private:
    std::optional<Async::TaskHandle<std::optional<T>>> task_;
    std::int64_t generation_ = 0;
};

}  // namespace TembraCore
