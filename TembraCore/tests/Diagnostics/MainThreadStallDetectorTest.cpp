#include "TembraCore/Diagnostics/MainThreadStallDetector.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TembraCore {
namespace MainThreadStallDetectorTest {

using Clock = std::chrono::system_clock;
using Event = MainThreadStallDetector::Event;

Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::hours(24 * 365 * 50) +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

MainThreadStallDetector systemDetector() {
    return MainThreadStallDetector({2, 30});
}

void expectEvent(const std::optional<Event>& event, Event::Kind kind, double seconds) {
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, kind);
    EXPECT_NEAR(event->seconds, seconds, 1e-6);
}

TEST(MainThreadStallDetector, StallIsReportedOnceAndRecoveredOnce) {
    auto detector = systemDetector();
    const auto pong = at(10);

    expectEvent(detector.evaluate(at(12.25), pong), Event::Kind::unresponsive, 2.25);
    EXPECT_EQ(detector.stalledSincePong(), pong);
    EXPECT_EQ(detector.evaluate(at(12.5), pong), std::nullopt);
    EXPECT_EQ(detector.evaluate(at(60), pong), std::nullopt);

    expectEvent(detector.evaluate(at(60.25), at(13)), Event::Kind::recovered, 3);
    EXPECT_EQ(detector.stalledSincePong(), std::nullopt);
    EXPECT_EQ(detector.evaluate(at(60.5), at(60.4)), std::nullopt);
}

TEST(MainThreadStallDetector, SecondStallWaitsForTheIntervalThenReportsTheFullGap) {
    auto detector = systemDetector();
    ASSERT_TRUE(detector.evaluate(at(2.5), at(0)));                // reported at 2.5
    ASSERT_TRUE(detector.evaluate(at(3), at(2.9)));                // recovered
    EXPECT_EQ(detector.evaluate(at(12.5), at(10)), std::nullopt);  // held back: 10 s after
    EXPECT_EQ(detector.evaluate(at(32.4), at(10)), std::nullopt);
    EXPECT_EQ(detector.stalledSincePong(), std::nullopt);
    expectEvent(detector.evaluate(at(32.5), at(10)), Event::Kind::unresponsive, 22.5);
    EXPECT_EQ(detector.lastReport(), at(32.5));
}

TEST(MainThreadStallDetector, StallEndingWhileHeldBackYieldsNoEvent) {
    auto detector = systemDetector();
    ASSERT_TRUE(detector.evaluate(at(2.5), at(0)));
    ASSERT_TRUE(detector.evaluate(at(3), at(2.9)));
    EXPECT_EQ(detector.evaluate(at(8), at(5)), std::nullopt);
    EXPECT_EQ(detector.evaluate(at(40), at(39.9)), std::nullopt);
}

TEST(MainThreadStallDetector, GapsThatAreNoStallGiveNoEvent) {
    struct Case {
        const char* name;
        double now;
        double lastPong;
    };
    const Case cases[] = {
        {"exactly the threshold", 12, 10},
        {"fresh answer", 10.1, 10},
        {"answer later than now (clock set back)", 10, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = systemDetector();
        EXPECT_EQ(detector.evaluate(at(c.now), at(c.lastPong)), std::nullopt);
        EXPECT_EQ(detector, systemDetector());
    }
}

TEST(MainThreadStallDetector, AnswerLaterThanNowIsNoStallEvenBelowANegativeThreshold) {
    MainThreadStallDetector detector({-5, 30});
    EXPECT_EQ(detector.evaluate(at(10), at(12)), std::nullopt);
    EXPECT_EQ(detector.stalledSincePong(), std::nullopt);
}

}  // namespace MainThreadStallDetectorTest
}  // namespace TembraCore
