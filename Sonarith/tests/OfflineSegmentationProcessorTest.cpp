#include <gtest/gtest.h>

#include <mutex>

#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineSegmentationProcessor.h"
#include "Support/LogCapture.h"
#include "Support/OfflineModelDoubles.h"

namespace offline_segmentation_processor_test {

using namespace Sonarith;
using Sonarith::Testing::FunctionModel;

constexpr int framesPerWindow = 4;

// Answers every window with the same class scores per frame, and keeps each call's batch size
// and each window's first and last samples.
struct ScriptedSegmentation {
    std::vector<std::vector<float>> frameScores;  // [frame][class]
    bool rankTwo = false;
    struct Call {
        std::int64_t batch;
        std::vector<std::pair<float, float>> edges;  // first and last sample of each window
    };
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

    std::shared_ptr<ML::MLModel> model() const {
        return std::make_shared<FunctionModel>(
            ML::MLModelDescription{}, [script = *this](const ML::MLFeatureProvider& input) {
                const auto audio = input.featureValue("audio")->multiArrayValue();
                const std::int64_t batch = audio->shape()[0];
                const std::int64_t length = audio->shape()[2];
                const auto samples = audio->toFloatArray();
                ScriptedSegmentation::Call call{batch, {}};
                for (std::int64_t b = 0; b < batch; ++b)
                    call.edges.emplace_back(samples[b * length], samples[(b + 1) * length - 1]);
                script.calls->push_back(call);
                const auto classes = static_cast<std::int64_t>(script.frameScores.front().size());
                std::vector<float> values;
                for (std::int64_t b = 0; b < batch; ++b)
                    for (const auto& row : script.frameScores)
                        values.insert(values.end(), row.begin(), row.end());
                std::vector<std::int64_t> shape{batch, framesPerWindow, classes};
                if (script.rankTwo)
                    shape = {framesPerWindow, classes};
                return Sonarith::Testing::OfflineModelDoubles::single("segments", shape, values);
            });
    }
};

std::vector<float> ramp(std::int64_t count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    return samples;
}

TEST(OfflineSegmentationProcessor, WindowsStrideTheRecordingInBatchesOfThirtyTwo) {
    ScriptedSegmentation script{{{0, 5, 0, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 5, 0, 0},
                                 {3, 3, 0, 0, 0, 0, 0},  // a tie goes to the lower class
                                 {0, 0, 0, 0, 0, 0, 9}}};
    const auto model = script.model();
    OfflineSegmentationProcessor processor;
    // 25 s: windows at 0, 2, …, 24 s, the last holding 1 s of audio and 9 s of zeros.
    const ArrayAudioSampleSource recording(ramp(400000));
    std::vector<int> handled;
    const sonarith_test_support::LogCapture log({"OfflineSegmentation"});
    const auto output = processor.process(recording, *model, OfflineDiarizerConfig::Segmentation{},
                                          [&](const SegmentationChunk& chunk) {
                                              handled.push_back(chunk.chunkIndex);
                                              return false;
                                          });
    EXPECT_EQ(output.numChunks, 13);
    EXPECT_EQ(handled.size(), 13u);
    EXPECT_EQ(output.chunkOffsets.back(), 24.0);
    EXPECT_EQ(output.numFrames, framesPerWindow);
    EXPECT_EQ(output.frameDuration, 2.5);
    ASSERT_EQ(script.calls->size(), 2u);  // the warm-up, then one batch
    const auto& batch = script.calls->at(1);
    EXPECT_EQ(batch.batch, 13);
    EXPECT_EQ(batch.edges[1], std::make_pair(32001.0f, 192000.0f));  // read by overlap reuse
    EXPECT_EQ(batch.edges[12], std::make_pair(384001.0f, 0.0f));

    const auto& weights = output.speakerWeights.front();
    EXPECT_EQ(weights[0], (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(weights[1], (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(weights[2], (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(weights[3], (std::vector<float>{0, 1, 1}));
    // Three speech frames per window; winners of scores 5 (two) and 9 (one) over zeros.
    EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                             "Winning speaker probability stats: count=39, avg=0.974, min=0.961, "
                             "max=0.999"));
    EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                             "Winning probability distribution ≥0.500:39, ≥0.700:39, ≥0.800:39, "
                             "≥0.900:39, ≥0.950:39, ≥0.980:13, ≥0.990:13, ≥0.995:13, ≥0.999:13"));
    EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                             "Segmentation histogram: speechFrames=39 totalFrames=52"));
    double total = 0;
    for (const float logProb : output.logProbs.front().front())
        total += std::exp(logProb);
    EXPECT_NEAR(total, 1, 1e-6);

    // 40 windows: two predictions, of 32 and 8; a handler that asks to stop hears one window.
    script.calls->clear();
    int calls = 0;
    const ArrayAudioSampleSource longer(ramp(39 * 32000 + 1));
    const auto forty = processor.process(longer, *model, OfflineDiarizerConfig::Segmentation{},
                                         [&](const SegmentationChunk&) { return ++calls > 0; });
    EXPECT_EQ(forty.numChunks, 40);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(script.calls->size(), 3u);
    EXPECT_EQ(script.calls->at(1).batch, 32);
    EXPECT_EQ(script.calls->at(2).batch, 8);
}

TEST(OfflineSegmentationProcessor, ShortRecordingsRankTwoOutputsAndRefusals) {
    ScriptedSegmentation script{
        std::vector<std::vector<float>>(framesPerWindow, {0, 1, 0, 0, 0, 0, 0})};
    script.rankTwo = true;
    OfflineSegmentationProcessor processor;
    const ArrayAudioSampleSource oneSample({0.5f});
    const auto output =
        processor.process(oneSample, *script.model(), OfflineDiarizerConfig::Segmentation{});
    EXPECT_EQ(output.numChunks, 1);
    EXPECT_EQ(script.calls->back().edges.front(), std::make_pair(0.5f, 0.0f));

    const ArrayAudioSampleSource empty({});
    try {
        processor.process(empty, *script.model(), OfflineDiarizerConfig::Segmentation{});
        ADD_FAILURE() << "an empty recording was segmented";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::noSpeechDetected);
    }

    const auto nothing =
        std::make_shared<FunctionModel>(ML::MLModelDescription{}, [](const ML::MLFeatureProvider&) {
            return Sonarith::Testing::OfflineModelDoubles::single("other", {1, 2, 3, 4},
                                                                  std::vector<float>(24));
        });
    try {
        processor.process(oneSample, *nothing, OfflineDiarizerConfig::Segmentation{});
        ADD_FAILURE() << "a rank-4 output was decoded";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Processing failed: Unexpected segmentation output shape [1, 2, 3, 4]");
    }
}

TEST(OfflineSegmentationProcessor, FrameResamplingAlignsFrameCentres) {
    const auto plan = OfflineSegmentationProcessor::makeFrameResamplingPlan(3, 6);
    EXPECT_EQ(plan.lowerIndices, (std::vector<int>{0, 0, 0, 1, 1, 2}));
    EXPECT_EQ(plan.upperIndices, (std::vector<int>{1, 1, 1, 2, 2, 2}));
    const std::vector<float> upper{0, 0.25f, 0.75f, 0.25f, 0.75f, 0};
    for (std::size_t i = 0; i < upper.size(); ++i)
        EXPECT_FLOAT_EQ(plan.upperWeights[i], upper[i]);
    EXPECT_EQ(plan.maxSourceIndex, 2);
    const auto resampled = OfflineSegmentationProcessor::resampleFrameWeights({0, 1, 0}, plan);
    const std::vector<float> expected{0, 0.25f, 0.75f, 0.75f, 0.25f, 0};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(resampled[i], expected[i]);
    EXPECT_TRUE(OfflineSegmentationProcessor::resampleFrameWeights({}, plan).empty());
}

}  // namespace offline_segmentation_processor_test
