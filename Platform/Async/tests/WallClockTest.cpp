#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Platform/Async/Clock.h"

namespace Async {
namespace wall_clock_test {

using namespace std::chrono_literals;

// Collects the order in which timers fire, and lets a test wait for a count with a generous
// timeout (real time passes on the system clock).
struct FireLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> fired;

    Job recorder(int tag) {
        return [this, tag] {
            std::lock_guard lock(mutex);
            fired.push_back(tag);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return fired.size() >= count; });
    }
};

TEST(SystemWallClockTest, ReadsTheRealtimeClockAndFiresAbsoluteDeadlinesInOrder) {
    auto& clock = SystemWallClock::shared();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    EXPECT_LT(std::chrono::abs(clock.now() - sinceEpoch), 5s);

    FireLog log;
    const auto start = clock.now();
    const auto cancelled = clock.scheduleTimer(start + 20ms, log.recorder(99));
    clock.scheduleTimer(start + 40ms, log.recorder(2));
    clock.scheduleTimer(start - 1h, log.recorder(1));  // already passed: fires at once
    clock.cancelTimer(cancelled);
    clock.cancelTimer(cancelled);  // a second cancel is ignored

    ASSERT_TRUE(log.waitFor(2));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.fired, (std::vector<int>{1, 2}));
    EXPECT_GE(clock.now(), start + 40ms);
}

TEST(ManualClockTest, AWallClockStartsAtItsInstantAndCanBeSetEitherWay) {
    const Clock::Instant noon = 1'718'625'600'000ms;  // 2024-06-17 12:00 UTC
    ManualClock clock(noon);
    EXPECT_EQ(clock.now(), noon);

    FireLog log;
    clock.scheduleTimer(noon + 1h, log.recorder(1));
    clock.scheduleTimer(noon + 3h, log.recorder(3));

    clock.set(noon - 2h);  // set back by hand: nothing is due
    EXPECT_EQ(clock.now(), noon - 2h);
    EXPECT_EQ(clock.pendingTimers(), 2u);

    clock.set(noon + 2h);  // set forward past one deadline
    EXPECT_EQ(log.fired, std::vector<int>{1});
    EXPECT_EQ(clock.now(), noon + 2h);
    EXPECT_EQ(clock.pendingTimers(), 1u);
}

}  // namespace wall_clock_test
}  // namespace Async
