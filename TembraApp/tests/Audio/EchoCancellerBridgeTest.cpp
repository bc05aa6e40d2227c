#include "TembraApp/Audio/EchoCancellerBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "TembraApp/tests/Support/EchoScenario.h"

namespace TembraApp {
namespace {

struct BridgeDeleter {
    void operator()(AecBridge* handle) const { aec_bridge_destroy(handle); }
};
using Bridge = std::unique_ptr<AecBridge, BridgeDeleter>;

Bridge makeBridge() {
    Bridge bridge(aec_bridge_create());
    EXPECT_NE(bridge, nullptr);
    return bridge;
}

std::vector<float> tone(std::size_t length) {
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    }
    return samples;
}

bool bitwiseEqual(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(EchoCancellerBridge, CreatesIndependentProcessorsAndDestroysNullSafely) {
    Bridge first = makeBridge();
    Bridge second = makeBridge();
    EXPECT_NE(first.get(), second.get());
    aec_bridge_destroy(nullptr);
}

TEST(EchoCancellerBridge, NullHandleOrSamplesDoNothing) {
    Bridge bridge = makeBridge();
    auto frame = tone(aecBridgeFrameLength);
    const auto original = frame;

    EXPECT_EQ(aec_bridge_process_render(nullptr, frame.data(), frame.size()), aecBridgeNullPointer);
    EXPECT_EQ(aec_bridge_process_capture(nullptr, frame.data(), frame.size(), 0),
              aecBridgeNullPointer);
    EXPECT_EQ(aec_bridge_process_render(bridge.get(), nullptr, aecBridgeFrameLength),
              aecBridgeNullPointer);
    EXPECT_EQ(aec_bridge_process_capture(bridge.get(), nullptr, aecBridgeFrameLength, 0),
              aecBridgeNullPointer);
    EXPECT_TRUE(bitwiseEqual(frame, original));
    // An empty frame is refused for its length, whatever its pointer.
    EXPECT_EQ(aec_bridge_process_capture(bridge.get(), nullptr, 0, 0), aecBridgeBadFrameLength);

    AecBridgeStats stats{.erle_db = 1, .erl_db = 2, .delay_ms = 3};
    EXPECT_EQ(aec_bridge_get_stats(nullptr, &stats), -1);
    EXPECT_EQ(stats.erle_db, 1);
    EXPECT_EQ(stats.erl_db, 2);
    EXPECT_EQ(stats.delay_ms, 3);
    EXPECT_EQ(aec_bridge_get_stats(bridge.get(), nullptr), -1);
}

TEST(EchoCancellerBridge, RefusesFramesOfAnyOtherLengthWithoutTouchingThem) {
    Bridge bridge = makeBridge();
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, aecBridgeFrameLength - 1,
                                     aecBridgeFrameLength + 1, 2 * aecBridgeFrameLength}) {
        SCOPED_TRACE(length);
        // One spare sample past the claimed length must survive as well.
        auto buffer = tone(length + 1);
        const auto original = buffer;
        EXPECT_EQ(aec_bridge_process_render(bridge.get(), buffer.data(), length),
                  aecBridgeBadFrameLength);
        EXPECT_EQ(aec_bridge_process_capture(bridge.get(), buffer.data(), length, 0),
                  aecBridgeBadFrameLength);
        EXPECT_TRUE(bitwiseEqual(buffer, original));
    }
}

TEST(EchoCancellerBridge, FreshProcessorHasNoStatistics) {
    Bridge bridge = makeBridge();
    AecBridgeStats stats{.erle_db = 1, .erl_db = 2, .delay_ms = 3};
    ASSERT_EQ(aec_bridge_get_stats(bridge.get(), &stats), aecBridgeOK);
    EXPECT_TRUE(std::isnan(stats.erle_db));
    EXPECT_TRUE(std::isnan(stats.erl_db));
    EXPECT_EQ(stats.delay_ms, -1);
}

TEST(EchoCancellerBridge, RenderLeavesTheCallersSamplesUnchanged) {
    Bridge bridge = makeBridge();
    for (int i = 0; i < 50; ++i) {
        auto frame = tone(aecBridgeFrameLength);
        const auto original = frame;
        ASSERT_EQ(aec_bridge_process_render(bridge.get(), frame.data(), frame.size()), aecBridgeOK);
        ASSERT_TRUE(bitwiseEqual(frame, original));
    }
}

// Echo 100 ms behind its far end, with both legs arriving two frames at a time: with this input
// the library answers a few frames with NaNs, which must never reach the caller. A delay it has to
// clamp is no failure.
TEST(EchoCancellerBridge, CapturedFramesComeBackFinite) {
    const auto scenario = Testing::makeEchoScenario(100, 0.3f, 7.0);
    Bridge bridge = makeBridge();
    auto output = scenario.nearEnd;
    constexpr std::size_t framesPerChunk = 2;
    for (std::size_t first = 0; first < scenario.frameCount(); first += framesPerChunk) {
        const std::size_t end = std::min(scenario.frameCount(), first + framesPerChunk);
        for (std::size_t frame = first; frame < end; ++frame) {
            ASSERT_EQ(aec_bridge_process_render(bridge.get(), &scenario.farEnd[frame * 160], 160),
                      aecBridgeOK);
        }
        for (std::size_t frame = first; frame < end; ++frame) {
            // Now and then a delay outside the library's range, which it clamps.
            const std::int32_t delayMs = frame % 50 == 0 ? 900 : frame % 50 == 1 ? -5 : 100;
            const auto status =
                aec_bridge_process_capture(bridge.get(), &output[frame * 160], 160, delayMs);
            ASSERT_TRUE(status == aecBridgeOK || status == aecBridgeNonFiniteOutput) << status;
        }
    }
    for (std::size_t i = 0; i < output.size(); ++i) {
        ASSERT_TRUE(std::isfinite(output[i])) << "sample " << i;
    }
}

}  // namespace
}  // namespace TembraApp
