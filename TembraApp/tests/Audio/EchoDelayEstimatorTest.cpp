#include "TembraApp/Audio/EchoDelayEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "TembraApp/tests/Support/RoomEchoScenario.h"

namespace TembraApp::EchoDelayEstimatorTest {

constexpr std::size_t frame = 160;
constexpr std::uint64_t ticksPerMs = 1'000'000;

std::uint64_t frameTime(std::size_t index) {
    return static_cast<std::uint64_t>(index) * 10 * ticksPerMs;
}

const Testing::RoomEchoScenario& scenario() {
    static const Testing::RoomEchoScenario instance;
    return instance;
}

// Feeds both legs frame by frame, far end first, with host times that keep them together; answers
// the delay told for every microphone frame.
std::vector<int> run(EchoDelayEstimator& estimator, const std::vector<float>& far,
                     const std::vector<float>& near, std::size_t frames) {
    std::vector<int> told;
    for (std::size_t i = 0; i < frames; ++i) {
        estimator.render(std::span(far).subspan(i * frame, frame), frameTime(i));
        told.push_back(estimator.capture(std::span(near).subspan(i * frame, frame), frameTime(i)));
    }
    return told;
}

TEST(EchoDelayEstimator, MeasuresTheEchoPathThroughARoom) {
    const auto& room = scenario();
    for (std::size_t delayMs : {0u, 40u, 120u, 250u, 400u, 550u}) {
        for (float gain : {0.5f, 0.05f}) {
            SCOPED_TRACE(testing::Message() << delayMs << " ms at gain " << gain);
            EchoDelayEstimator estimator({}, [] { return 100.0; });
            const auto near = room.microphone(delayMs, gain);
            // Two measurements, in the echo-only stretch.
            run(estimator, room.farEnd(), near, 600);
            ASSERT_TRUE(estimator.measuredEchoPathMs().has_value());
            EXPECT_NEAR(*estimator.measuredEchoPathMs(), static_cast<double>(delayMs), 1.0);
        }
    }
}

TEST(EchoDelayEstimator, ToldDelayAddsThePipelinesLeadAndAMargin) {
    const std::vector<float> quiet(frame, 0.0f);
    struct Case {
        const char* name;
        std::optional<double> outputLatencyMs;
        std::uint64_t renderAt;
        std::uint64_t captureAt;
        int expected;
    };
    const Case cases[] = {
        // The far end ran 100 ms ahead; the output holds 30 ms; 10 ms of margin.
        {"far end ahead", 30.0, 1000 * ticksPerMs, 900 * ticksPerMs, 140},
        {"no latency known", std::nullopt, 1000 * ticksPerMs, 900 * ticksPerMs, 110},
        {"microphone ahead", 30.0, 900 * ticksPerMs, 1000 * ticksPerMs, 0},
        {"beyond the canceller's range", 450.0, 1000 * ticksPerMs, 900 * ticksPerMs, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoDelayEstimator estimator({}, [&c] { return c.outputLatencyMs; });
        estimator.render(quiet, c.renderAt);
        EXPECT_EQ(estimator.capture(quiet, c.captureAt), c.expected);
    }
    // Before any far end, only the path and the margin count.
    EchoDelayEstimator estimator({}, [] { return 30.0; });
    EXPECT_EQ(estimator.capture(quiet, 0), 40);
}

TEST(EchoDelayEstimator, SilenceLeavesTheReportedLatencyInPlace) {
    const std::vector<float> silence(30 * 16000, 0.0f);
    double latency = 20;
    EchoDelayEstimator estimator({}, [&latency] { return latency; });
    run(estimator, silence, silence, 300);
    EXPECT_FALSE(estimator.measuredEchoPathMs().has_value());
    EXPECT_DOUBLE_EQ(estimator.echoPathMs(), 20.0);
    // A new output (say, a headset) reports another latency: followed, smoothly.
    latency = 60;
    const auto told = run(estimator, silence, silence, 400);
    EXPECT_DOUBLE_EQ(estimator.echoPathMs(), 60.0);
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_LE(std::abs(told[i] - told[i - 1]), 1) << "frame " << i;
}

// The first measurement is taken at once; a later change of path is followed at a bounded rate, so
// the canceller's filter never sees a jump.
TEST(EchoDelayEstimator, FollowsAChangedPathSmoothly) {
    const auto& room = scenario();
    const auto before = room.microphone(100, 0.5f);
    const auto after = room.microphone(200, 0.5f);
    std::vector<float> near(before.begin(), before.begin() + 8 * 16000);
    near.insert(near.end(), after.begin() + 8 * 16000, after.end());

    EchoDelayEstimator estimator({}, [] { return 0.0; });
    const auto told = run(estimator, room.farEnd(), near, room.farEnd().size() / frame);
    ASSERT_TRUE(estimator.measuredEchoPathMs().has_value());
    EXPECT_NEAR(*estimator.measuredEchoPathMs(), 200.0, 1.0);
    EXPECT_NEAR(estimator.echoPathMs(), 200.0, 1.0);
    // 300 frames (3 s) in: the first measurement, 100 ms, taken at once.
    EXPECT_NEAR(told[299], 110, 1);
    for (std::size_t i = 301; i < told.size(); ++i)
        EXPECT_LE(std::abs(told[i] - told[i - 1]), 1) << "frame " << i;
}

}  // namespace TembraApp::EchoDelayEstimatorTest
