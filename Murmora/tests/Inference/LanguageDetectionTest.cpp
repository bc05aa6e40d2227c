#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/tests/Inference/ScriptedDecoder.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

using namespace Murmora;
using namespace MurmoraTestSupport;
using TessaronCore::Float16;
using TessaronCore::Logging;

namespace {

// Language tokens 102 ("en"), 108 ("de") and 109 ("xx", not a supported code). The largest
// logit of all belongs to the ordinary token 2, which detection must never pick.
std::function<std::vector<float>(int)> languageLogits(float en, float de, float xx,
                                                      int vocabulary = 130) {
    return [=](int) {
        std::vector<float> logits(vocabulary, 0);
        logits[2] = 9;
        logits[102] = en;
        logits[108] = de;
        logits[109] = xx;
        return logits;
    };
}

struct DetectionHarness {
    std::shared_ptr<DecoderScript> script = std::make_shared<DecoderScript>();
    TextDecoder decoder;
    std::shared_ptr<DecodingInputs> inputs;
    MLArrayRef encoderOutput = halfArray({1, scriptedEmbedDim, 1, scriptedWindow});

    DetectionHarness() {
        decoder.setModel(scriptedModel(script));
        decoder.setTokenizer(std::make_shared<ScriptedTokenizer>());
        inputs = decoder.prepareDecoderInputs({101});
    }

    DecodingResult detect() {
        return runTask([&] {
            auto sampler = std::make_shared<GreedyTokenSampler>(Float16(0), 100, DecodingOptions());
            return decoder.detectLanguage(encoderOutput, inputs, sampler, DecodingOptions(), 0);
        });
    }
};

}  // namespace

TEST(LanguageDetectionTest, LikeliestLanguageTokenWinsInOneStepThatLeavesTheCacheAlone) {
    DetectionHarness harness;
    harness.script->logits = languageLogits(3, 4, 0);
    // Stale contents from an earlier window must survive the detection.
    harness.inputs->keyCache()->data<Float16>()[5] = Float16(1.5f);
    harness.inputs->inputIds()->data<std::int32_t>()[0] = 7;
    harness.inputs->cacheLength()->data<std::int32_t>()[0] = 12;
    const auto keys = harness.inputs->keyCache()->toFloatArray();
    const auto values = harness.inputs->valueCache()->toFloatArray();
    const auto padding = harness.inputs->decoderKeyPaddingMask()->toFloatArray();
    const auto update = harness.inputs->kvCacheUpdateMask()->toFloatArray();

    const auto result = harness.detect();

    EXPECT_EQ(result.language, "de");
    ASSERT_EQ(result.languageProbs.size(), 1u);
    EXPECT_NEAR(result.languageProbs.at("de"),
                4 - std::log(std::exp(3.0) + std::exp(4.0) + std::exp(0.0)), 2e-3);
    EXPECT_EQ(harness.script->fedTokens, std::vector<int>{101});
    EXPECT_EQ(harness.script->positions, std::vector<int>{0});
    EXPECT_EQ(harness.inputs->inputIds()->data<std::int32_t>()[0], 101);
    EXPECT_EQ(harness.inputs->cacheLength()->data<std::int32_t>()[0], 0);
    EXPECT_EQ(harness.inputs->keyCache()->toFloatArray(), keys);
    EXPECT_EQ(harness.inputs->valueCache()->toFloatArray(), values);
    EXPECT_EQ(harness.inputs->decoderKeyPaddingMask()->toFloatArray(), padding);
    EXPECT_EQ(harness.inputs->kvCacheUpdateMask()->toFloatArray(), update);

    // Only the language and the step's two times carry information.
    DecodingResult expected;
    expected.language = result.language;
    expected.languageProbs = result.languageProbs;
    TranscriptionTimings timings;
    ASSERT_TRUE(result.timings.has_value());
    timings.decodingPredictions = result.timings->decodingPredictions;
    timings.decodingSampling = result.timings->decodingSampling;
    expected.timings = timings;
    EXPECT_EQ(result, expected);
}

TEST(LanguageDetectionTest, UnsupportedLanguageFallsBackToEnglishKeepingTheDetectedText) {
    EngineLogCapture log(Logging::LogLevel::error);
    DetectionHarness harness;
    harness.script->logits = languageLogits(3, 4, 5);
    const auto result = harness.detect();
    EXPECT_EQ(result.language, "en");
    ASSERT_EQ(result.languageProbs.size(), 1u);
    EXPECT_TRUE(result.languageProbs.contains("xx"));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Detected language xx is not supported, defaulting to en"});
}

TEST(LanguageDetectionTest, LanguageFilterIsBuiltOnceAndAgainAfterAReload) {
    DetectionHarness harness;
    harness.script->logits = languageLogits(3, 4, 0);
    EXPECT_EQ(harness.decoder.languageLogitsFilter(), nullptr);
    harness.detect();
    const auto first = harness.decoder.languageLogitsFilter();
    ASSERT_NE(first, nullptr);
    harness.detect();
    EXPECT_EQ(harness.decoder.languageLogitsFilter(), first);

    // A larger vocabulary whose new ordinary token 135 leads: a filter kept from the smaller
    // model would let it through.
    harness.decoder.unloadModel();
    auto larger = std::make_shared<DecoderScript>();
    larger->vocabulary = 140;
    larger->logits = [](int) {
        auto logits = languageLogits(3, 4, 0, 140)(0);
        logits[135] = 20;
        return logits;
    };
    harness.decoder.setModel(scriptedModel(larger));
    EXPECT_EQ(harness.detect().language, "de");
    EXPECT_NE(harness.decoder.languageLogitsFilter(), first);
}

TEST(LanguageDetectionTest, UnusableStateEndsTheDetectionWithAnError) {
    struct Case {
        const char* name;
        std::function<void(DetectionHarness&)> spoil;
        WhisperError::Case errorCase;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no tokenizer", [](DetectionHarness& h) { h.decoder.setTokenizer(nullptr); },
         WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable"},
        {"no model", [](DetectionHarness& h) { h.decoder.setModel(nullptr); },
         WhisperError::Case::modelsUnavailable, "Failed to read logits size from model"},
        {"no decoding inputs", [](DetectionHarness& h) { h.inputs.reset(); },
         WhisperError::Case::prepareDecoderInputsFailed,
         "DecodingInputsType must be DecodingInputs"},
        {"no encoder output", [](DetectionHarness& h) { h.encoderOutput.reset(); },
         WhisperError::Case::prepareDecoderInputsFailed, "Input must be MLMultiArray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetectionHarness harness;
        c.spoil(harness);
        try {
            harness.detect();
            ADD_FAILURE();
        } catch (const WhisperError& error) {
            EXPECT_EQ(error, WhisperError(c.errorCase, c.message));
        }
    }
}

TEST(LanguageDetectionTest, CancelledTaskEndsTheDetectionAsCancelledEvenWithoutAModel) {
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        DetectionHarness harness;
        if (!loaded)
            harness.decoder.setModel(nullptr);
        auto cancelled = std::make_shared<Async::CancellationState>();
        cancelled->cancel();
        auto handle = Async::spawn(
            Async::ThreadPool::shared(),
            [&] {
                auto sampler =
                    std::make_shared<GreedyTokenSampler>(Float16(0), 100, DecodingOptions());
                return harness.decoder.detectLanguage(harness.encoderOutput, harness.inputs,
                                                      sampler, DecodingOptions(), 0);
            },
            cancelled);
        EXPECT_THROW(handle.get(), Async::CancellationError);
        EXPECT_TRUE(harness.script->fedTokens.empty());
    }
}
