#include "TembraCore/Transcription/StreamingBufferFrame.h"

#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/ThermalHopPolicy.h"

namespace streaming_buffer_frame_test {

using namespace TembraCore;

TEST(StreamingBufferFrame, DiscontinuityIsReportedBeyond250MsOnEitherSide) {
    struct Case {
        std::int64_t secondChunkMs;
        std::optional<std::int64_t> gapMs;
    };
    for (const Case& c :
         {Case{1000, std::nullopt}, Case{1250, std::nullopt}, Case{750, std::nullopt},
          Case{1251, 251}, Case{749, -251}, Case{700, -300}}) {
        StreamingBufferFrame frame(16000);
        EXPECT_EQ(frame.append(std::vector<float>(16000, 0.1f), 0), std::nullopt);
        const auto discontinuity = frame.append(std::vector<float>(160, 0.2f), c.secondChunkMs);
        EXPECT_EQ(discontinuity ? std::optional(discontinuity->gapMs) : std::nullopt, c.gapMs)
            << c.secondChunkMs;
        EXPECT_DOUBLE_EQ(frame.bufferOriginSessionSeconds(), c.secondChunkMs / 1000.0 - 1.0);
        EXPECT_EQ(frame.samples().size(), 16160u) << "nothing is inserted or removed";
    }
}

TEST(StreamingBufferFrame, FirstAndEmptyAppendsReanchor) {
    StreamingBufferFrame frame(16000);
    EXPECT_EQ(frame.append({}, 98'765), std::nullopt);
    EXPECT_TRUE(frame.hasAppended());
    EXPECT_DOUBLE_EQ(frame.bufferOriginSessionSeconds(), 98.765);
    frame.append(std::vector<float>(8000, 0), 98'765);
    EXPECT_EQ(frame.append({}, 100'000), StreamingBufferFrame::Discontinuity{735});
    EXPECT_DOUBLE_EQ(frame.bufferOriginSessionSeconds(), 99.5);
}

TEST(StreamingBufferFrame, ClipStartTrimAndSamplesBeyond) {
    StreamingBufferFrame frame(16000);
    frame.append(std::vector<float>(32000, 0), 10'000);
    EXPECT_TRUE(frame.clipTimestamps({0}).empty());
    EXPECT_TRUE(frame.clipTimestamps({-3}).empty());
    EXPECT_TRUE(frame.clipTimestamps({0.4 / 16000}).empty()) << "under half a sample";
    EXPECT_EQ(frame.clipTimestamps({0.75}), std::vector<float>{0.75f});
    EXPECT_EQ(frame.clipTimestamps({9}), std::vector<float>{2.0f}) << "clamped to the end";
    EXPECT_EQ(frame.samplesBeyond({0.5}), 24000);
    EXPECT_EQ(frame.samplesBeyond({5}), 0);
    EXPECT_EQ(frame.relativeSeconds(10.5).seconds, 0.5);

    EXPECT_EQ(frame.trim({-1}), 0);
    EXPECT_EQ(frame.trim({0.5}), 8000);
    EXPECT_DOUBLE_EQ(frame.bufferOriginSessionSeconds(), 10.5);
    EXPECT_EQ(frame.trim({99}), 24000);
    EXPECT_TRUE(frame.samples().empty());
    EXPECT_DOUBLE_EQ(frame.bufferOriginSessionSeconds(), 12.0);
    EXPECT_TRUE(frame.hasAppended());
}

TEST(StreamingBufferFrame, SegmentWordProbabilities) {
    StreamSegment segment{0, 1, "a b c", -0.3, std::nullopt, std::vector<double>{0.9, 0.4, 0.7}};
    EXPECT_EQ(segment.firstWordProbability(), 0.9);
    EXPECT_EQ(segment.smallestWordProbability(), 0.4);
    segment.wordProbabilities = std::vector<double>{};
    EXPECT_EQ(segment.firstWordProbability(), std::nullopt);
    segment.wordProbabilities.reset();
    EXPECT_EQ(segment.smallestWordProbability(), std::nullopt);
}

TEST(StreamingHopPolicy, WorkedValuesForABaseHopOf1_5Seconds) {
    struct Case {
        ThermalState state;
        double lag;
        double hop;
    };
    for (const Case& c :
         {Case{ThermalState::nominal, 1.0, 1.5}, Case{ThermalState::nominal, 3.0, 1.5},
          Case{ThermalState::nominal, 4.5, 2.25}, Case{ThermalState::nominal, 30, 6.0},
          Case{ThermalState::fair, 0, 1.5}, Case{ThermalState::serious, 0, 3.0},
          Case{ThermalState::serious, 9.0, 4.5}, Case{ThermalState::critical, 0, 12.0},
          Case{ThermalState::critical, 30, 12.0}}) {
        EXPECT_DOUBLE_EQ(StreamingHopPolicy::effectiveHopSeconds(c.state, 1.5, c.lag), c.hop)
            << rawValue(c.state) << " lag " << c.lag;
    }
    EXPECT_DOUBLE_EQ(StreamingHopPolicy::effectiveHopSeconds(ThermalState::nominal, 8.0, 60), 8.0);
    EXPECT_DOUBLE_EQ(ThermalHopPolicy::hopSeconds(ThermalState::critical, 7.0), 14.0);
    EXPECT_DOUBLE_EQ(ThermalHopPolicy::hopSeconds(ThermalState::critical, 6.0), 12.0);
}

TEST(ThermalPressure, StatesAndTheScriptedMonitor) {
    EXPECT_EQ(thermalStateFromRawValue("critical"), ThermalState::critical);
    EXPECT_EQ(thermalStateFromRawValue("hot"), std::nullopt);
    EXPECT_EQ(rawValue(ThermalState::serious), "serious");
    EXPECT_TRUE(isElevated(ThermalState::serious));
    EXPECT_FALSE(isElevated(ThermalState::fair));

    auto played = [](MockThermalPressureMonitor& monitor) {
        auto stream = monitor.stateUpdates();
        return Async::blockOn([stream]() -> Async::Task<std::vector<ThermalState>> {
            std::vector<ThermalState> states;
            while (auto state = co_await stream.next())
                states.push_back(*state);
            co_return states;
        });
    };
    MockThermalPressureMonitor single(ThermalState::fair);
    EXPECT_EQ(played(single), std::vector<ThermalState>{ThermalState::fair});
    MockThermalPressureMonitor rising(
        ThermalState::nominal,
        std::vector{ThermalState::nominal, ThermalState::serious, ThermalState::critical});
    EXPECT_EQ(rising.currentState(), ThermalState::nominal);
    EXPECT_EQ(played(rising).size(), 3u);
    EXPECT_EQ(rising.currentState(), ThermalState::critical);
}

TEST(ConsecutiveDecodeFailures, FiresOnEverySecondFailureOfARun) {
    ConsecutiveDecodeFailures failures;
    EXPECT_FALSE(failures.recordFailure());
    EXPECT_TRUE(failures.recordFailure());
    failures.reset();
    EXPECT_FALSE(failures.recordFailure());
    EXPECT_TRUE(failures.recordFailure());
    EXPECT_FALSE(failures.recordFailure());
    EXPECT_TRUE(failures.recordFailure());
}

}  // namespace streaming_buffer_frame_test
