#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Async/EndsBy.h"

namespace ends_by_test {

using namespace Async;
using namespace std::chrono_literals;

void waitForPendingTimers(ManualClock& clock, std::size_t count) {
    while (clock.pendingTimers() < count)
        std::this_thread::sleep_for(1ms);
}

TEST(EndsBy, WorkThatEndsInTimeIsReportedAndLeavesNoTimer) {
    ManualClock clock;
    auto work = spawn(ThreadPool::shared(), [&clock] { return sleep(clock, 5ms); });
    auto waiting = spawn(ThreadPool::shared(),
                         [&clock, work] { return endsBy(clock, clock.now() + 10ms, work); });
    waitForPendingTimers(clock, 2);
    clock.advance(5ms);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(EndsBy, FailedWorkStillCountsAsEnded) {
    ManualClock clock;
    auto work = spawn(ThreadPool::shared(), []() -> Task<void> {
        throw std::runtime_error("provider failed");
        co_return;
    });
    EXPECT_TRUE(blockOn([&clock, work] { return endsBy(clock, clock.now() + 1h, work); }));
}

TEST(EndsBy, WorkPastTheDeadlineIsReportedButNotCancelled) {
    ManualClock clock;
    auto work = spawn(ThreadPool::shared(), [&clock] { return sleep(clock, 1h); });
    auto waiting = spawn(ThreadPool::shared(),
                         [&clock, work] { return endsBy(clock, clock.now() + 10ms, work); });
    waitForPendingTimers(clock, 2);
    clock.advance(10ms);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(work.isFinished());
    EXPECT_EQ(clock.pendingTimers(), 1u) << "the work's own sleep is still pending";
    work.cancel();
    EXPECT_THROW(work.get(), CancellationError);
}

}  // namespace ends_by_test
