#include <gtest/gtest.h>

#include <cmath>

#include "Murmora/Core/Progress.h"
#include "Murmora/Engine/TranscribeTask.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/SegmentSeeker.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/tests/Engine/TranscribeTaskFixture.h"
#include "Murmora/tests/Support/TinyStageBundles.h"

using namespace MurmoraTestSupport;

namespace {

struct CompiledStages {
    std::shared_ptr<FeatureExtractor> mel = std::make_shared<FeatureExtractor>();
    std::shared_ptr<AudioEncoder> encoder = std::make_shared<AudioEncoder>();
    std::shared_ptr<TextDecoder> decoder = std::make_shared<TextDecoder>();
    std::shared_ptr<SegmentSeeker> seeker = std::make_shared<SegmentSeeker>();
    std::shared_ptr<Testing::FakeTokenizer> tokenizer = smallTokenizer();

    CompiledStages() {
        const auto& bundles = TinyStageBundles::shared();
        Async::blockOn([&]() -> Async::Task<void> {
            co_await mel->loadModel(bundles.bundle("MelSpectrogram"), ML::MLComputeUnits::cpuOnly,
                                    false);
            co_await encoder->loadModel(bundles.bundle("AudioEncoder"), ML::MLComputeUnits::cpuOnly,
                                        false);
            co_await decoder->loadModel(bundles.bundle("TextDecoder"), ML::MLComputeUnits::cpuOnly,
                                        false);
        });
        decoder->setTokenizer(tokenizer);
    }
};

// The tiny checkpoint's random weights decode nonsense, often needing fallbacks: the run shows
// that the stages fit together and that a seeded run repeats itself exactly.
TEST(CompiledStagesTranscribeTest, SeededRunOverRealStagesRepeatsItself) {
    CompiledStages stages;
    const std::int64_t windowSamples = stages.mel->windowSamples().value_or(0);
    ASSERT_GT(windowSamples, 0);
    std::vector<float> samples(static_cast<std::size_t>(windowSamples * 5 / 3));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
    DecodingOptions options;
    options.sampleLength = 6;
    options.temperatureFallbackCount = 2;
    options.wordTimestamps = true;

    auto transcribeOnce = [&] {
        auto progress = std::make_shared<Progress>();
        TranscribeTask task(TranscriptionTimings{}, progress, nullptr, stages.encoder, stages.mel,
                            stages.seeker, stages.decoder, stages.tokenizer);
        task.setRandomSource(RandomSource::seeded(42));
        auto result = Async::blockOn([&]() -> Async::Task<std::shared_ptr<TranscriptionResult>> {
            auto transcribed = co_await task.transcribe(samples, options);
            co_return transcribed;
        });
        EXPECT_EQ(progress->completedUnitCount(), static_cast<std::int64_t>(samples.size()));
        return result->snapshot();
    };
    const TranscriptionResultStruct first = transcribeOnce();
    const TranscriptionResultStruct second = transcribeOnce();

    EXPECT_GE(first.timings.totalEncodingRuns, 1);
    EXPECT_GE(first.timings.totalDecodingLoops, first.timings.totalEncodingRuns);
    // Fallbacks mean attempts above temperature 0, which draw from the seeded source.
    EXPECT_GT(first.timings.totalDecodingFallbacks, 0);
    EXPECT_EQ(first.segments, second.segments);
    EXPECT_EQ(first.text, second.text);
    for (const auto& segment : first.segments) {
        EXPECT_GE(segment.seek, 0);
        EXPECT_LT(segment.seek, static_cast<int>(samples.size()));
    }
}

}  // namespace
