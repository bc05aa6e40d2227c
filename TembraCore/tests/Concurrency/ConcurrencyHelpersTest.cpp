#include <gtest/gtest.h>

#include <thread>

#include "Platform/Async/Async.h"
#include "TembraCore/Concurrency/CoalescedTrigger.h"
#include "TembraCore/Concurrency/HandoffSlot.h"
#include "TembraCore/Concurrency/SharedAsyncInstance.h"

using namespace TembraCore;
using namespace std::chrono_literals;
using Async::ManualClock;
using Async::Task;

namespace {

Async::TaskHandle<bool> fire(std::shared_ptr<CoalescedTrigger> trigger) {
    return Async::spawn(Async::ThreadPool::shared(), [trigger] { return trigger->trigger(); });
}

}  // namespace

TEST(CoalescedTrigger, FiresOnceAWindowAfterTheFirstSignalOfABurst) {
    ManualClock clock;
    auto trigger = std::make_shared<CoalescedTrigger>(0.25, CoalescedTrigger::standardSleep(clock));
    auto first = fire(trigger);
    clock.waitForPendingTimers(1);
    clock.advance(100ms);
    EXPECT_FALSE(fire(trigger).get());
    clock.advance(100ms);
    EXPECT_FALSE(fire(trigger).get());
    EXPECT_FALSE(first.isFinished());
    clock.advance(50ms);
    EXPECT_TRUE(first.get());

    clock.advance(50ms);  // 300 ms: the flag is clear, a new window opens
    auto next = fire(trigger);
    clock.waitForPendingTimers(1);
    EXPECT_EQ(clock.now(), Async::Clock::Instant(300ms));
    clock.advance(249ms);
    EXPECT_FALSE(next.isFinished());
    clock.advance(1ms);
    EXPECT_TRUE(next.get());
}

TEST(CoalescedTrigger, ACancelledSleepFiresAtOnce) {
    ManualClock clock;
    auto trigger = std::make_shared<CoalescedTrigger>(0.25, CoalescedTrigger::standardSleep(clock));
    auto first = fire(trigger);
    clock.waitForPendingTimers(1);
    first.cancel();
    EXPECT_TRUE(first.get());
    EXPECT_EQ(clock.now(), Async::Clock::Instant(0));
}

TEST(HandoffSlot, HandsOneValueOverAndWakesEveryWaiterOnce) {
    auto& main = Async::MainActor::executor();
    auto slot = std::make_shared<HandoffSlot<int>>();
    std::vector<HandoffSlot<int>::State> woke;
    auto waiter = [slot, &woke]() -> Task<void> {
        co_await slot->settled();
        woke.push_back(slot->state());
    };
    auto a = Async::spawn(main, waiter);
    auto b = Async::spawn(main, waiter);
    main.runPending();
    EXPECT_TRUE(woke.empty());

    auto producer = Async::spawn(main, [slot]() -> Task<bool> { co_return slot->offer(7); });
    main.runUntil([&] { return a.isFinished() && b.isFinished() && producer.isFinished(); });
    EXPECT_TRUE(producer.get());
    EXPECT_EQ(woke,
              (std::vector{HandoffSlot<int>::State::offered, HandoffSlot<int>::State::offered}));

    EXPECT_FALSE(slot->offer(8));
    EXPECT_EQ(slot->take(), 7);
    EXPECT_EQ(slot->take(), std::nullopt);
    EXPECT_EQ(slot->discard(), std::nullopt);
    EXPECT_EQ(slot->state(), HandoffSlot<int>::State::discarded);

    auto late = Async::spawn(main, [slot]() -> Task<void> { co_await slot->settled(); });
    main.runUntil([&] { return late.isFinished(); });
}

TEST(HandoffSlot, DiscardReturnsAnUntakenValueAndRefusesLaterOffers) {
    HandoffSlot<std::string> slot;
    EXPECT_EQ(slot.discard(), std::nullopt);
    EXPECT_FALSE(slot.offer("graph"));

    HandoffSlot<std::string> offered;
    EXPECT_TRUE(offered.offer("graph"));
    EXPECT_EQ(offered.discard(), "graph");
    EXPECT_EQ(offered.take(), std::nullopt);
}

TEST(SharedAsyncInstance, ConcurrentCallersShareOneMaking) {
    auto shared = std::make_shared<SharedAsyncInstance<int>>();
    std::atomic<int> makings{0};
    Async::Channel<int> gate;
    auto make = [&makings, gate]() -> Task<std::optional<int>> {
        ++makings;
        co_await gate.next();
        co_return 42;
    };
    auto call = [&] {
        return Async::spawn(Async::ThreadPool::shared(),
                            [shared, make] { return shared->value(make); });
    };
    auto first = call();
    auto second = call();
    while (makings == 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);
    gate.yield(1);
    EXPECT_EQ(first.get(), 42);
    EXPECT_EQ(second.get(), 42);
    EXPECT_EQ(call().get(), 42);
    EXPECT_EQ(makings.load(), 1);
}

TEST(SharedAsyncInstance, AFailedMakingIsForgottenAndRetried) {
    auto shared = std::make_shared<SharedAsyncInstance<int>>();
    auto failing = []() -> Task<std::optional<int>> { co_return std::nullopt; };
    auto succeeding = []() -> Task<std::optional<int>> { co_return 5; };
    EXPECT_EQ(Async::blockOn([&] { return shared->value(failing); }), std::nullopt);
    EXPECT_EQ(shared->generation(), 1);
    EXPECT_EQ(Async::blockOn([&] { return shared->value(succeeding); }), 5);
    EXPECT_EQ(shared->generation(), 2);
}
