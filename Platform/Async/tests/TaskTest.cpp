#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Platform/Async/Async.h"

using namespace Async;
using namespace std::chrono_literals;

namespace {

Task<int> answer() {
    co_return 42;
}

Task<int> failing() {
    throw std::runtime_error("boom");
    co_return 0;
}

Task<int> sum() {
    const int a = co_await answer();
    try {
        co_await failing();
    } catch (const std::runtime_error&) {
        co_return a + 1;
    }
    co_return 0;
}

class Counter : public Actor {
  public:
    Task<int> increment() {
        co_await enter();
        const int seen = count_;
        co_return count_ = seen + 1;
    }

    // Reads, suspends, writes: another call gets in at the suspension.
    Task<int> slowIncrement(Clock& clock) {
        co_await enter();
        const int seen = count_;
        co_await sleep(clock, 10ms);
        co_return count_ = seen + 1;
    }

    Task<int> value() {
        co_await enter();
        co_return count_;
    }

    Task<bool> isolatedInside() {
        co_await enter();
        co_return isIsolated();
    }

  private:
    int count_ = 0;
};

void waitForTimers(ManualClock& clock, std::size_t count) {
    while (clock.pendingTimers() < count)
        std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(Task, ReturnsValuesAndCarriesErrorsThroughAwaits) {
    EXPECT_EQ(blockOn([] { return sum(); }), 43);
    EXPECT_THROW(blockOn([] { return failing(); }), std::runtime_error);
}

TEST(Actor, SerialisesCallsFromManyTasks) {
    auto counter = std::make_shared<Counter>();
    std::vector<TaskHandle<int>> handles;
    for (int i = 0; i < 200; ++i) {
        handles.push_back(spawn(ThreadPool::shared(), [counter] { return counter->increment(); }));
    }
    for (auto& handle : handles)
        handle.get();
    EXPECT_EQ(blockOn([counter] { return counter->value(); }), 200);
    EXPECT_TRUE(blockOn([counter] { return counter->isolatedInside(); }));
    EXPECT_FALSE(counter->isIsolated());
}

TEST(Actor, AwaitInsideAMethodLetsOtherCallsIn) {
    auto counter = std::make_shared<Counter>();
    ManualClock clock;
    auto first =
        spawn(ThreadPool::shared(), [counter, &clock] { return counter->slowIncrement(clock); });
    auto second =
        spawn(ThreadPool::shared(), [counter, &clock] { return counter->slowIncrement(clock); });
    waitForTimers(clock, 2);
    clock.advance(10ms);
    // Both read 0 before either wrote: the interleaving an actor allows at a suspension point.
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(second.get(), 1);
}

TEST(Task, CallerIsResumedOnItsOwnExecutorAfterAnActorCall) {
    auto counter = std::make_shared<Counter>();
    auto& main = MainActor::executor();
    std::atomic<bool> backOnMain{false};
    auto handle = spawn(main, [counter, &backOnMain]() -> Task<void> {
        co_await counter->increment();
        backOnMain = MainActor::isCurrent();
    });
    main.runUntil([&] { return handle.isFinished(); });
    EXPECT_TRUE(backOnMain);
}

TEST(Cancellation, WakesASleepingTaskWithCancellationError) {
    ManualClock clock;
    auto handle = spawn(ThreadPool::shared(), [&clock] { return sleep(clock, 1h); });
    waitForTimers(clock, 1);
    handle.cancel();
    EXPECT_THROW(handle.get(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Cancellation, ReachesChildrenAndCheckPoints) {
    ManualClock clock;
    std::atomic<bool> sawFlag{false};
    auto handle = spawn(ThreadPool::shared(), [&]() -> Task<void> {
        bool threw = false;
        try {
            co_await sleep(clock, 1h);
        } catch (const CancellationError&) {
            threw = true;
        }
        sawFlag = threw && co_await isCancelled();
        co_await checkCancellation();
    });
    waitForTimers(clock, 1);
    handle.cancel();
    EXPECT_THROW(handle.get(), CancellationError);
    EXPECT_TRUE(sawFlag);
}

TEST(Cancellation, ATaskCancelledBeforeItStartsSleepsNotAtAll) {
    ManualClock clock;
    auto state = std::make_shared<CancellationState>();
    state->cancel();
    auto handle = spawn(
        ThreadPool::shared(), [&clock] { return sleep(clock, 1h); }, state);
    EXPECT_THROW(handle.get(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Cancellation, LinkedStateFollowsItsParent) {
    auto parent = std::make_shared<CancellationState>();
    auto child = CancellationState::linkedTo(parent);
    EXPECT_FALSE(child->isCancelled());
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
}

TEST(Spawn, ATaskOutlivesItsHandleAndCaller) {
    ManualClock clock;
    auto result = std::make_shared<std::atomic<int>>(0);
    {
        auto handle = spawn(ThreadPool::shared(), [&clock, result]() -> Task<void> {
            co_await sleep(clock, 5ms);
            result->store(7);
        });
    }
    waitForTimers(clock, 1);
    clock.advance(5ms);
    while (result->load() == 0)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(result->load(), 7);
}

TEST(Spawn, ManyAwaitersOfOneHandleAllGetTheResult) {
    ManualClock clock;
    auto producer = spawn(ThreadPool::shared(), [&clock]() -> Task<int> {
        co_await sleep(clock, 1s);
        co_return 5;
    });
    std::vector<TaskHandle<int>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(spawn(ThreadPool::shared(), [producer]() -> Task<int> {
            co_return co_await producer.value();
        }));
    }
    waitForTimers(clock, 1);
    clock.advance(1s);
    for (auto& waiter : waiters)
        EXPECT_EQ(waiter.get(), 5);
}

TEST(Continuation, ResumesWhetherFiredBeforeOrAfterSuspension) {
    EXPECT_EQ(
        blockOn([]() -> Task<int> {
            co_return co_await withContinuation<int>([](Continuation<int> c) { c.resume(1); });
        }),
        1);
    std::thread worker;
    const int late = blockOn([&worker]() -> Task<int> {
        co_return co_await withContinuation<int>([&worker](Continuation<int> c) {
            worker = std::thread([c] {
                std::this_thread::sleep_for(5ms);
                c.resume(2);
                EXPECT_FALSE(c.resume(3));
            });
        });
    });
    worker.join();
    EXPECT_EQ(late, 2);
    EXPECT_THROW(blockOn([]() -> Task<void> {
                     co_await withContinuation<void>([](Continuation<void> c) {
                         c.resumeThrowing(std::make_exception_ptr(std::logic_error("no")));
                     });
                 }),
                 std::logic_error);
}

TEST(ManualClock, FiresTimersInDeadlineOrderAtTheirInstants) {
    ManualClock clock;
    std::vector<std::pair<int, Clock::Instant>> fired;
    clock.scheduleTimer(Clock::Instant(30ms), [&] { fired.emplace_back(3, clock.now()); });
    clock.scheduleTimer(Clock::Instant(10ms), [&] { fired.emplace_back(1, clock.now()); });
    const auto cancelled =
        clock.scheduleTimer(Clock::Instant(20ms), [&] { fired.emplace_back(2, clock.now()); });
    clock.cancelTimer(cancelled);
    clock.advance(25ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(1, Clock::Instant(10ms)));
    EXPECT_EQ(clock.now(), Clock::Instant(25ms));
    clock.advance(1s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1], std::make_pair(3, Clock::Instant(30ms)));
}

TEST(ContinuousClock, WakesASleeperInRealTime) {
    blockOn([] { return sleep(2ms); });
    SUCCEED();
}
