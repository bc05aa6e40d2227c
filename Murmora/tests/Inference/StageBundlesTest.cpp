#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Models/ModelVariant.h"
#include "Murmora/tests/Support/TinyStageBundles.h"
#include "Platform/Async/Spawn.h"

using namespace Murmora;
using MurmoraTestSupport::TinyStageBundles;
using TessaronCore::Float16;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

void load(WhisperMLModel& stage, const char* name, bool prewarm = false) {
    const auto path = TinyStageBundles::shared().bundle(name);
    Async::blockOn([&]() -> Async::Task<void> {
        co_await stage.loadModel(path, ML::MLComputeUnits::cpuAndNeuralEngine, prewarm);
    });
}

// Runs a stage call to its end.
template <class Call>
auto awaitStage(Call call) {
    return Async::blockOn([&]() -> decltype(call()) {
        auto result = co_await call();
        co_return result;
    });
}

}  // namespace

TEST(StageBundlesTest, LoadedStagesAnswerTheirShapes) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    TextDecoder decoder;
    load(mel, "MelSpectrogram");
    load(encoder, "AudioEncoder");
    load(decoder, "TextDecoder");
    EXPECT_EQ(mel.melCount(), 80);
    EXPECT_EQ(mel.windowSamples(), 48000);
    EXPECT_EQ(encoder.embedSize(), 64);
    EXPECT_EQ(encoder.sequenceLength(), 150);
    EXPECT_EQ(decoder.logitsSize(), 600);
    EXPECT_EQ(decoder.embedSize(), 64);
    EXPECT_EQ(decoder.windowSize(), 150);
    EXPECT_EQ(decoder.kvCacheMaxSequenceLength(), 224);
    EXPECT_EQ(decoder.kvCacheEmbedDim(), 128);
    EXPECT_TRUE(decoder.supportsWordTimestamps());
    // A vocabulary of no Whisper family counts as base.
    EXPECT_EQ(detectVariant(*decoder.logitsSize(), *encoder.embedSize()), ModelVariant::base);
}

TEST(StageBundlesTest, PrewarmKeepsNoModel) {
    FeatureExtractor mel;
    load(mel, "MelSpectrogram", true);
    EXPECT_EQ(mel.model(), nullptr);
    EXPECT_EQ(mel.stageState(), TessaronCore::ModelState::unloaded);
    load(mel, "MelSpectrogram");
    EXPECT_EQ(mel.stageState(), TessaronCore::ModelState::loaded);
}

TEST(StageBundlesTest, AWindowRunsThroughTheStagesAndFillsTheCache) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    TextDecoder decoder;
    load(mel, "MelSpectrogram");
    load(encoder, "AudioEncoder");
    load(decoder, "TextDecoder");

    auto audio = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{48000},
                                                MLMultiArrayDataType::float32);
    for (int i = 0; i < 48000; ++i)
        audio->data<float>()[i] = 0.2f * std::sin(float(i) * 0.05f);
    const auto features = awaitStage([&] { return mel.logMelSpectrogram(audio); });
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(features->shape(), (std::vector<std::int64_t>{1, 80, 1, 300}));
    const auto embeddings = awaitStage([&] { return encoder.encodeFeatures(features); });
    ASSERT_NE(embeddings, nullptr);
    EXPECT_EQ(embeddings->shape(), (std::vector<std::int64_t>{1, 64, 1, 150}));

    const auto inputs = decoder.prepareDecoderInputs({1, 2});
    for (int t = 0; t < 2; ++t) {
        inputs->inputIds()->data<std::int32_t>()[0] = inputs->initialPrompt()[t];
        inputs->cacheLength()->data<std::int32_t>()[0] = t;
        const auto output = awaitStage([&] {
            return decoder.predictLogits(TextDecoderMLMultiArrayInputType{
                inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(), inputs->valueCache(),
                inputs->kvCacheUpdateMask(), embeddings, inputs->decoderKeyPaddingMask()});
        });
        ASSERT_TRUE(output && output->logits && output->cache);
        EXPECT_EQ(output->logits->shape(), (std::vector<std::int64_t>{1, 1, 600}));
        const auto& cache = *output->cache;
        ASSERT_NE(cache.alignmentWeights, nullptr);
        TextDecoding::updateKVCache(*inputs->keyCache(), *cache.keyCache, *inputs->valueCache(),
                                    *cache.valueCache, t);
        TextDecoder::updateAlignmentWeights(*inputs->alignmentWeights(), *cache.alignmentWeights,
                                            t);
        inputs->advanceMasks(t);
    }
    // Positions 0 and 1 of the caches now hold the steps' keys; position 2 is still empty.
    const auto keys = inputs->keyCache()->toFloatArray();
    bool written = false;
    for (int e = 0; e < 128; ++e) {
        written = written || keys[e * 224] != 0 || keys[e * 224 + 1] != 0;
        EXPECT_EQ(keys[e * 224 + 2], 0) << e;
    }
    EXPECT_TRUE(written);
}
