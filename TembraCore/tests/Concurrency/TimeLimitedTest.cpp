#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Platform/Async/Async.h"
#include "TembraCore/Concurrency/TimeLimited.h"
#include "TembraCore/Diagnostics/BenchmarkRecorder.h"

using namespace TembraCore;
using namespace std::chrono_literals;
using Async::ManualClock;
using Async::Task;

namespace {

// An operation that ignores cancellation and ends only when released.
struct Gated {
    struct State {
        std::mutex mutex;
        std::optional<Async::Continuation<void>> waiting;
        std::atomic<bool> ended{false};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    auto operation() {
        return [state = state]() -> Task<int> {
            co_await Async::withContinuation<void>([&state](Async::Continuation<void> c) {
                std::lock_guard lock(state->mutex);
                state->waiting.emplace(std::move(c));
            });
            state->ended = true;
            co_return 3;
        };
    }
    void release() {
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (state->waiting) {
                    state->waiting->resume();
                    return;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    bool ended() const { return state->ended; }
};

// A clock that holds a timer being scheduled until released, so a test can see whether a call
// returns while its timer is still inside the clock.
class HeldClock final : public Async::Clock {
  public:
    Instant now() const override { return inner_.now(); }
    std::uint64_t scheduleTimer(Instant deadline, Async::Job fire) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        lock.unlock();
        return inner_.scheduleTimer(deadline, std::move(fire));
    }
    void cancelTimer(std::uint64_t id) override { inner_.cancelTimer(id); }

    void waitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::size_t pendingTimers() const { return inner_.pendingTimers(); }

  private:
    ManualClock inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

}  // namespace

TEST(TimeLimited, ReturnsTheValueOrPassesTheErrorWhenTheOperationWins) {
    ManualClock clock;
    EXPECT_EQ(Async::blockOn([&clock] {
                  return TimeLimited::run(5s, clock, []() -> Task<int> { co_return 1; });
              }),
              1);
    EXPECT_EQ(clock.pendingTimers(), 0u);  // the timer child was cancelled
    EXPECT_THROW(Async::blockOn([&clock] {
                     return TimeLimited::run(5s, clock, []() -> Task<void> {
                         throw std::runtime_error("service down");
                         co_return;
                     });
                 }),
                 std::runtime_error);
}

TEST(TimeLimited, TimesOutOnlyAfterTheOperationHasEnded) {
    ManualClock clock;
    Gated gated;
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock, op = gated.operation()] {
        return TimeLimited::run(5s, clock, op);
    });
    clock.waitForPendingTimers(1);
    clock.advance(4s);
    EXPECT_FALSE(call.isFinished());
    clock.advance(1s);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(call.isFinished());  // the operation ignores its cancellation
    gated.release();
    EXPECT_THROW(call.get(), TimeLimited::TimedOut);
    EXPECT_TRUE(gated.ended());
}

TEST(TimeLimited, WaitsForTheOperationWhileTheClockStandsStill) {
    ManualClock clock;
    Gated gated;
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock, op = gated.operation()] {
        return TimeLimited::run(5s, clock, op);
    });
    clock.waitForPendingTimers(1);
    std::this_thread::sleep_for(5ms);
    gated.release();
    EXPECT_EQ(call.get(), 3);
}

TEST(TimeLimited, CancellingTheCallerCancelsBothChildren) {
    ManualClock clock;
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock] {
        return TimeLimited::run(5s, clock,
                                [&clock]() -> Task<void> { co_await Async::sleep(clock, 1h); });
    });
    clock.waitForPendingTimers(2);
    call.cancel();
    EXPECT_THROW(call.get(), Async::CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TimeLimited, ValueOrNilGivesUpAtTheDeadlineAndLeavesTheOperationRunning) {
    ManualClock clock;
    Gated gated;
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock, op = gated.operation()] {
        return TimeLimited::valueOrNil(5s, clock, op);
    });
    clock.waitForPendingTimers(1);
    clock.advance(5s);
    EXPECT_EQ(call.get(), std::nullopt);
    EXPECT_FALSE(gated.ended());
    gated.release();
    while (!gated.ended())
        std::this_thread::sleep_for(1ms);

    EXPECT_EQ(Async::blockOn([&clock] {
                  return TimeLimited::valueOrNil(5s, clock, []() -> Task<int> { co_return 9; });
              }),
              9);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TimeLimited, ValueOrNilReturnsOnlyAfterItsTimerHasLeftTheClock) {
    HeldClock clock;
    // The operation wins only once the timer is inside the clock, so the timer is still running
    // there when the call has its value.
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock] {
        return TimeLimited::valueOrNil(5s, clock, [&clock]() -> Task<int> {
            while (!clock.entered())
                std::this_thread::sleep_for(1ms);
            co_return 9;
        });
    });
    clock.waitUntilEntered();
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(call.isFinished());
    clock.release();
    EXPECT_EQ(call.get(), 9);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TimeLimited, ValueOrNilReturnsAtOnceWhenTheCallerIsCancelled) {
    ManualClock clock;
    Gated gated;
    auto call = Async::spawn(Async::ThreadPool::shared(), [&clock, op = gated.operation()] {
        return TimeLimited::valueOrNil(5s, clock, op);
    });
    clock.waitForPendingTimers(1);
    call.cancel();
    EXPECT_EQ(call.get(), std::nullopt);
    gated.release();
}

TEST(BenchmarkRecorder, ReturnsTheUpperMiddleSample) {
    struct Case {
        int runs;
        std::vector<double> durations;
        double median;
        int calls;
    };
    for (const auto& c :
         std::vector<Case>{{0, {2}, 2, 1}, {4, {4, 1, 3, 2}, 3, 4}, {3, {5, 1, 9}, 5, 3}}) {
        double now = 0;
        std::size_t next = 0;
        bool started = false;
        BenchmarkRecorder recorder{[&] {
            // Each pair of clock reads spans the next duration.
            if (started)
                now += c.durations[next++];
            started = !started;
            return now;
        }};
        int calls = 0;
        const double median = Async::blockOn([&]() {
            return recorder.median(c.runs, [&calls]() -> Task<void> {
                ++calls;
                co_return;
            });
        });
        EXPECT_EQ(median, c.median);
        EXPECT_EQ(calls, c.calls);
    }
}
