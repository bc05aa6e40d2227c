#include "TembraCore/Diagnostics/MainThreadHitchDetector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace TembraCore {
namespace {

using Clock = std::chrono::system_clock;
using Report = MainThreadHitchDetector::Report;

Clock::time_point at(double seconds) {
    return Clock::time_point{} + std::chrono::hours(24 * 365 * 50) +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

MainThreadHitchDetector systemDetector() {
    return MainThreadHitchDetector({0.05, 5});
}

void expectReport(const std::optional<Report>& report, double longest, std::int64_t count,
                  double total) {
    ASSERT_TRUE(report.has_value());
    EXPECT_DOUBLE_EQ(report->longest, longest);
    EXPECT_EQ(report->count, count);
    EXPECT_DOUBLE_EQ(report->total, total);
}

TEST(MainThreadHitchDetector, FirstHitchReportsAtOnceThenAccumulatesUntilTheIntervalHasPassed) {
    auto detector = systemDetector();

    expectReport(detector.record(0.06, at(0)), 0.06, 1, 0.06);
    EXPECT_EQ(detector.record(0.2, at(1)), std::nullopt);
    EXPECT_EQ(detector.window().count, 1);
    expectReport(detector.record(0.07, at(6)), 0.2, 2, 0.27);

    EXPECT_EQ(detector.window(), Report{});
    EXPECT_EQ(detector.lastReport(), at(6));
    EXPECT_EQ(detector.lifetimeCount(), 3);
    EXPECT_DOUBLE_EQ(detector.lifetimeLongest(), 0.2);
}

TEST(MainThreadHitchDetector, AReportIsDueExactlyWhenTheIntervalHasPassed) {
    auto detector = systemDetector();
    ASSERT_TRUE(detector.record(0.1, at(0)));
    EXPECT_FALSE(detector.record(0.1, at(4.999)));
    expectReport(detector.record(0.1, at(5)), 0.1, 2, 0.2);
}

TEST(MainThreadHitchDetector, TurnsThatAreNoHitchChangeNothing) {
    for (double duration : {0.05, 0.0, 0.01, -0.3, -1e9, std::nan("")}) {
        SCOPED_TRACE(duration);
        auto detector = systemDetector();
        const auto before = detector;
        EXPECT_EQ(detector.record(duration, at(0)), std::nullopt);
        EXPECT_EQ(detector, before);
        EXPECT_EQ(detector.lifetimeCount(), 0);
    }
}

TEST(MainThreadHitchDetector, NegativeDurationIsNoHitchEvenBelowANegativeThreshold) {
    MainThreadHitchDetector detector({-1, 5});
    EXPECT_EQ(detector.record(-0.5, at(0)), std::nullopt);
    EXPECT_EQ(detector.lifetimeCount(), 0);
}

TEST(MainThreadHitchDetector, ClockSetBackHoldsHitchesInTheWindow) {
    auto detector = systemDetector();
    ASSERT_TRUE(detector.record(0.1, at(100)));
    EXPECT_EQ(detector.record(0.3, at(50)), std::nullopt);
    expectReport(detector.record(0.1, at(105)), 0.3, 2, 0.4);
}

}  // namespace
}  // namespace TembraCore
