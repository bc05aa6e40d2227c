#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Models/ModelVariant.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Murmora/tests/Support/FakeModel.h"
#include "Platform/Async/Spawn.h"

using namespace Murmora;
using MurmoraTestSupport::arrayFeature;
using MurmoraTestSupport::describe;
using MurmoraTestSupport::EngineLogCapture;
using MurmoraTestSupport::FakeModel;
using TessaronCore::Float16;
using TessaronCore::Logging;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

using Values = std::map<std::string, ML::MLFeatureValue>;

MLArrayRef halves(std::vector<std::int64_t> shape, float value = 0) {
    return std::make_shared<MLMultiArray>(std::move(shape), MLMultiArrayDataType::float16,
                                          Float16(value));
}

ML::MLModelDescription decoderDescription(int embedDim, int positions, int window, int vocabulary,
                                          bool alignment) {
    std::vector<ML::MLFeatureDescription> outputs = {
        arrayFeature("logits", {1, 1, vocabulary}),
        arrayFeature("key_cache_updates", {1, embedDim, 1, 1}),
        arrayFeature("value_cache_updates", {1, embedDim, 1, 1}),
    };
    if (alignment)
        outputs.push_back(arrayFeature("alignment_heads_weights", {1, window}));
    return describe(
        {arrayFeature("input_ids", {1}, MLMultiArrayDataType::int32),
         arrayFeature("cache_length", {1}, MLMultiArrayDataType::int32),
         arrayFeature("key_cache", {1, embedDim, 1, positions}),
         arrayFeature("value_cache", {1, embedDim, 1, positions}),
         arrayFeature("kv_cache_update_mask", {1, positions}, MLMultiArrayDataType::int32),
         arrayFeature("encoder_output_embeds", {1, embedDim, 1, window}),
         arrayFeature("decoder_key_padding_mask", {1, positions})},
        outputs);
}

// A decoder whose step output is made of its inputs: logits of the fed token's value, keys
// (token + e) and values -(token + e) for each embedding index e, an alignment row of the cache
// length. It checks that the padding mask opens exactly positions 0..cacheLength and that the
// update mask targets cacheLength.
std::shared_ptr<FakeModel> echoDecoder(int embedDim, int positions, int window, bool alignment) {
    return std::make_shared<FakeModel>(
        decoderDescription(embedDim, positions, window, 8, alignment),
        [=](const ML::MLFeatureProvider& input) {
            auto array = [&](const char* name) {
                return input.featureValue(name)->multiArrayValue();
            };
            const int token = array("input_ids")->data<std::int32_t>()[0];
            const int position = array("cache_length")->data<std::int32_t>()[0];
            const auto* updateMask = array("kv_cache_update_mask")->data<std::int32_t>();
            const auto* paddingMask = array("decoder_key_padding_mask")->data<Float16>();
            for (int p = 0; p < positions; ++p) {
                EXPECT_EQ(updateMask[p], p == position ? 1 : 0) << p;
                EXPECT_EQ(float(paddingMask[p]), p <= position ? 0.0f : -10000.0f) << p;
            }
            auto keys = halves({1, embedDim, 1, 1});
            auto values = halves({1, embedDim, 1, 1});
            for (int e = 0; e < embedDim; ++e) {
                keys->data<Float16>()[e] = Float16(token + e);
                values->data<Float16>()[e] = Float16(-(token + e));
            }
            Values out{{"logits", ML::MLFeatureValue(halves({1, 1, 8}, float(token)))},
                       {"key_cache_updates", ML::MLFeatureValue(keys)},
                       {"value_cache_updates", ML::MLFeatureValue(values)}};
            if (alignment)
                out.emplace("alignment_heads_weights",
                            ML::MLFeatureValue(halves({1, window}, float(position + 1))));
            return out;
        });
}

template <class T>
T run(std::function<Async::Task<T>()> call) {
    return Async::blockOn([&]() -> Async::Task<T> {
        auto result = co_await call();
        co_return result;
    });
}

using StepOutput = std::optional<TextDecoderMLMultiArrayOutputType>;

StepOutput step(TextDecoder& decoder, const DecodingInputs& inputs, MLArrayRef encoderOutput) {
    return run<StepOutput>([&] {
        return decoder.predictLogits(TextDecoderMLMultiArrayInputType{
            inputs.inputIds(), inputs.cacheLength(), inputs.keyCache(), inputs.valueCache(),
            inputs.kvCacheUpdateMask(), encoderOutput, inputs.decoderKeyPaddingMask()});
    });
}

struct ExposedDecoder : TextDecoder {
    using TextDecoder::checkLoadedModel;
};

}  // namespace

TEST(TextDecoderTest, WithoutAModelNothingIsKnownAndNothingIsPredicted) {
    TextDecoder decoder;
    EXPECT_FALSE(decoder.supportsWordTimestamps());
    for (const auto& dimension :
         {decoder.logitsSize(), decoder.kvCacheEmbedDim(), decoder.kvCacheMaxSequenceLength(),
          decoder.windowSize(), decoder.embedSize()})
        EXPECT_EQ(dimension, std::nullopt);
    try {
        decoder.prepareDecoderInputs({50258});
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                                      "Unable to determine kvCacheEmbedDim"));
    }
    const auto output = step(
        decoder,
        *[] {
            TextDecoder sized;
            sized.setModel(echoDecoder(2, 224, 3, false));
            return sized.prepareDecoderInputs({1});
        }(),
        halves({1, 2, 1, 3}));
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->logits, nullptr);
    EXPECT_FALSE(output->cache.has_value());
    EXPECT_FALSE(run<StepOutput>([&] {
                     return decoder.predictLogits(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
                 }).has_value());
}

TEST(TextDecoderTest, DimensionsAndVariantFollowTheModels) {
    struct Case {
        int embedDim;
        int vocabulary;
        ModelVariant variant;
    };
    const Case cases[] = {
        {384, 51864, ModelVariant::tinyEn},
        {512, 51865, ModelVariant::base},
        {1280, 51866, ModelVariant::largev3},
        {1280, 51865, ModelVariant::largev2},
    };
    for (const auto& c : cases) {
        TextDecoder decoder;
        decoder.setModel(std::make_shared<FakeModel>(
            decoderDescription(c.embedDim, 448, 1500, c.vocabulary, true),
            [](const auto&) { return Values{}; }));
        EXPECT_EQ(decoder.logitsSize(), c.vocabulary);
        EXPECT_EQ(decoder.kvCacheEmbedDim(), c.embedDim);
        EXPECT_EQ(decoder.kvCacheMaxSequenceLength(), 448);
        EXPECT_EQ(decoder.windowSize(), 1500);
        EXPECT_EQ(decoder.embedSize(), c.embedDim);
        EXPECT_TRUE(decoder.supportsWordTimestamps());
        EXPECT_EQ(detectVariant(*decoder.logitsSize(), *decoder.embedSize()), c.variant);
    }
}

TEST(TextDecoderTest, PreparedInputsAreSizedFromTheModel) {
    TextDecoder decoder;
    decoder.setModel(echoDecoder(384, 224, 1500, false));
    EXPECT_FALSE(decoder.supportsWordTimestamps());
    const auto inputs = decoder.prepareDecoderInputs({50258, 50259, 50359});
    EXPECT_EQ(inputs->initialPrompt(), (std::vector<int>{50258, 50259, 50359}));
    EXPECT_EQ(inputs->inputIds()->shape(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(inputs->cacheLength()->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ(inputs->keyCache()->shape(), (std::vector<std::int64_t>{1, 384, 1, 224}));
    EXPECT_EQ(inputs->valueCache()->dataType(), MLMultiArrayDataType::float16);
    EXPECT_EQ(inputs->alignmentWeights()->shape(), (std::vector<std::int64_t>{224, 1500}));
    EXPECT_EQ(inputs->kvCacheUpdateMask()->dataType(), MLMultiArrayDataType::int32);

    std::vector<float> padding(224, -10000);
    padding[0] = 0;
    std::vector<float> update(224, 0);
    update[0] = 1;
    EXPECT_EQ(inputs->decoderKeyPaddingMask()->toFloatArray(), padding);
    EXPECT_EQ(inputs->kvCacheUpdateMask()->toFloatArray(), update);
    EXPECT_EQ(inputs->keyCache()->toFloatArray(), std::vector<float>(384 * 224, 0));
}

TEST(TextDecoderTest, FirstMissingDimensionNamesTheError) {
    struct Case {
        std::vector<ML::MLFeatureDescription> inputs;
        const char* message;
    };
    const Case cases[] = {
        {{arrayFeature("encoder_output_embeds", {1, 4, 1, 6})},
         "Unable to determine kvCacheEmbedDim"},
        {{arrayFeature("key_cache", {1, 4}), arrayFeature("encoder_output_embeds", {1, 4, 1, 6})},
         "Unable to determine kvCacheMaxSequenceLength"},
        {{arrayFeature("key_cache", {1, 4, 1, 224})}, "Unable to determine encoderOutputDim"},
    };
    for (const auto& c : cases) {
        TextDecoder decoder;
        decoder.setModel(std::make_shared<FakeModel>(describe(c.inputs, {}),
                                                     [](const auto&) { return Values{}; }));
        try {
            decoder.prepareDecoderInputs({1});
            ADD_FAILURE() << c.message;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::prepareDecoderInputsFailed);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(TextDecoderTest, StepsPredictAndFillTheCacheMasksAndAlignmentRows) {
    constexpr int embedDim = 3;
    constexpr int positions = 224;
    constexpr int window = 4;
    for (const bool alignment : {true, false}) {
        TextDecoder decoder;
        const auto model = echoDecoder(embedDim, positions, window, alignment);
        decoder.setModel(model);
        const auto inputs = decoder.prepareDecoderInputs({50258, 50259});
        const auto encoderOutput = halves({1, embedDim, 1, window});
        const int tokens[] = {10, 20, 30};
        for (int t = 0; t < 3; ++t) {
            inputs->inputIds()->data<std::int32_t>()[0] = tokens[t];
            inputs->cacheLength()->data<std::int32_t>()[0] = t;
            const auto output = step(decoder, *inputs, encoderOutput);
            ASSERT_TRUE(output && output->logits && output->cache);
            EXPECT_EQ(output->logits->toFloatArray(), std::vector<float>(8, float(tokens[t])));
            const auto& cache = *output->cache;
            TextDecoding::updateKVCache(*inputs->keyCache(), *cache.keyCache, *inputs->valueCache(),
                                        *cache.valueCache, t);
            inputs->advanceMasks(t);
            EXPECT_EQ(cache.alignmentWeights != nullptr, alignment);
            if (cache.alignmentWeights)
                TextDecoder::updateAlignmentWeights(*inputs->alignmentWeights(),
                                                    *cache.alignmentWeights, t);
        }
        EXPECT_EQ(model->predictions, 3);
        EXPECT_EQ(model->inputNames.front(),
                  (std::set<std::string>{"input_ids", "cache_length", "key_cache", "value_cache",
                                         "kv_cache_update_mask", "encoder_output_embeds",
                                         "decoder_key_padding_mask"}));
        const auto* keys = inputs->keyCache()->data<Float16>();
        const auto* values = inputs->valueCache()->data<Float16>();
        for (int e = 0; e < embedDim; ++e) {
            for (int p = 0; p < positions; ++p) {
                const float expected = p < 3 ? float(tokens[p] + e) : 0.0f;
                ASSERT_EQ(float(keys[e * positions + p]), expected) << e << "," << p;
                ASSERT_EQ(float(values[e * positions + p]), -expected) << e << "," << p;
            }
        }
        const auto rows = inputs->alignmentWeights()->toFloatArray();
        for (int row = 0; row < 5; ++row) {
            const float expected = alignment && row >= 1 && row <= 3 ? float(row) : 0.0f;
            EXPECT_EQ(rows[row * window], expected) << row;
            EXPECT_EQ(rows[row * window + window - 1], expected) << row;
        }
    }
}

TEST(TextDecoderTest, AStepWithoutRequiredOutputsFails) {
    TextDecoder decoder;
    decoder.setModel(
        std::make_shared<FakeModel>(decoderDescription(2, 224, 3, 8, false), [](const auto&) {
            return Values{{"logits", ML::MLFeatureValue(halves({1, 1, 8}))}};
        }));
    const auto inputs = decoder.prepareDecoderInputs({1});
    try {
        step(decoder, *inputs, halves({1, 2, 1, 3}));
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingLogitsFailed);
    }
}

TEST(TextDecoderTest, CancelledStepMakesNoPrediction) {
    TextDecoder decoder;
    const auto model = echoDecoder(2, 224, 3, false);
    decoder.setModel(model);
    const auto inputs = decoder.prepareDecoderInputs({1});
    auto cancellation = std::make_shared<Async::CancellationState>();
    cancellation->cancel();
    auto handle = Async::spawn(
        Async::ThreadPool::shared(),
        [&]() -> Async::Task<StepOutput> {
            auto encoderOutput = halves({1, 2, 1, 3});
            auto output = co_await decoder.predictLogits(
                inputs->inputIds(), inputs->cacheLength(), inputs->keyCache(), inputs->valueCache(),
                inputs->kvCacheUpdateMask(), encoderOutput, inputs->decoderKeyPaddingMask());
            co_return output;
        },
        cancellation);
    EXPECT_THROW(handle.get(), Async::CancellationError);
    EXPECT_EQ(model->predictions, 0);
}

TEST(TextDecoderTest, CacheUpdateWritesExactlyItsPositionAndRefusesOthers) {
    constexpr int embedDim = 3;
    constexpr int positions = 8;
    auto keys = halves({1, embedDim, 1, positions}, 1);
    auto values = halves({1, embedDim, 1, positions}, 2);
    TextDecoding::updateKVCache(*keys, *halves({1, embedDim, 1, 1}, 7), *values,
                                *halves({1, embedDim, 1, 1}, 9), 5);
    const auto keyValues = keys->toFloatArray();
    const auto valueValues = values->toFloatArray();
    for (int e = 0; e < embedDim; ++e) {
        for (int p = 0; p < positions; ++p) {
            EXPECT_EQ(keyValues[e * positions + p], p == 5 ? 7 : 1);
            EXPECT_EQ(valueValues[e * positions + p], p == 5 ? 9 : 2);
        }
    }
    // Two new positions at the end fit exactly.
    TextDecoding::updateKVCache(*keys, *halves({1, embedDim, 1, 2}, 3), *values,
                                *halves({1, embedDim, 1, 2}, 3), 6);
    EXPECT_EQ(keys->toFloatArray()[positions - 1], 3);

    struct Case {
        MLArrayRef keySlice;
        MLArrayRef valueSlice;
        int position;
    };
    const auto slice = halves({1, embedDim, 1, 1}, 4);
    const Case refused[] = {
        {slice, slice, 8},
        {slice, slice, -1},
        {halves({1, embedDim, 1, 2}, 4), halves({1, embedDim, 1, 2}, 4), 7},
        {halves({1, embedDim + 1, 1, 1}, 4), halves({1, embedDim + 1, 1, 1}, 4), 0},
        {slice, halves({1, embedDim, 1, 2}, 4), 0},
        {std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, embedDim, 1, 1},
                                        MLMultiArrayDataType::float32),
         slice, 0},
    };
    const auto keysBefore = keys->toFloatArray();
    const auto valuesBefore = values->toFloatArray();
    for (const auto& c : refused) {
        try {
            TextDecoding::updateKVCache(*keys, *c.keySlice, *values, *c.valueSlice, c.position);
            ADD_FAILURE() << c.position;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
        }
    }
    EXPECT_EQ(keys->toFloatArray(), keysBefore);
    EXPECT_EQ(values->toFloatArray(), valuesBefore);
}

TEST(TextDecoderTest, AlignmentRowGoesOneAfterItsPositionWithinTheWeights) {
    auto weights = halves({8, 4});
    TextDecoder::updateAlignmentWeights(*weights, *halves({1, 4}, 0.5f), 5);
    const auto written = weights->toFloatArray();
    for (int row = 0; row < 8; ++row)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(written[row * 4 + j], row == 6 ? 0.5f : 0.0f);

    for (const auto& [slice, position] : std::vector<std::pair<MLArrayRef, int>>{
             {halves({1, 4}), 7}, {halves({1, 4}), -1}, {halves({1, 3}), 0}}) {
        EXPECT_THROW(TextDecoder::updateAlignmentWeights(*weights, *slice, position), WhisperError);
    }
    EXPECT_EQ(weights->toFloatArray(), written);
}

TEST(TextDecoderTest, SmallCachesAreRefusedAtLoad) {
    ExposedDecoder decoder;
    const auto withPositions = [](int positions) {
        return FakeModel(decoderDescription(2, positions, 3, 8, false),
                         [](const auto&) { return Values{}; });
    };
    EXPECT_NO_THROW(decoder.checkLoadedModel(withPositions(224)));
    EXPECT_NO_THROW(decoder.checkLoadedModel(withPositions(448)));
    try {
        decoder.checkLoadedModel(withPositions(223));
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorCase(), WhisperError::Case::modelsUnavailable);
    }
}

TEST(TextDecoderTest, UnloadDropsTheModelAndLanguageFilterOnly) {
    TextDecoder decoder;
    decoder.setModel(echoDecoder(2, 224, 3, false));
    auto filter = std::make_shared<SuppressTokensFilter>(std::vector<int>{1});
    decoder.setLogitsFilters({filter});
    decoder.setLanguageLogitsFilter(std::make_shared<LanguageLogitsFilter>(std::set<int>{5}, 8, 0));
    const auto actor = decoder.earlyStopActor();
    decoder.unloadModel();
    EXPECT_EQ(decoder.model(), nullptr);
    EXPECT_EQ(decoder.languageLogitsFilter(), nullptr);
    ASSERT_EQ(decoder.logitsFilters().size(), 1u);
    EXPECT_EQ(decoder.logitsFilters()[0], filter);
    EXPECT_EQ(decoder.earlyStopActor(), actor);
}

TEST(TextDecoderTest, DebugDumpShowsTheFirstPositions) {
    TextDecoder decoder;
    decoder.setModel(echoDecoder(2, 224, 3, false));
    const auto inputs = decoder.prepareDecoderInputs({1});
    inputs->inputIds()->data<std::int32_t>()[0] = 50258;
    inputs->keyCache()->data<Float16>()[1] = Float16(0.5f);
    inputs->alignmentWeights()->data<Float16>()[3] = Float16(0.25f);
    EngineLogCapture log(Logging::LogLevel::debug);
    decoder.debugDecoderInputs(*inputs);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "--------------- DECODER INPUTS DEBUG ---------------",
                  "Cache Length:  0 Input Token: 50258",
                  "Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position",
                  " 0.000000 |  0.000000 |  0.000000 |           1 |            0 | 0",
                  " 0.500000 |  0.000000 |  0.250000 |           0 |       -10000 | 1",
                  " 0.000000 |  0.000000 |  0.000000 |           0 |       -10000 | 2",
                  " 0.000000 |  0.000000 |  0.000000 |           0 |       -10000 | 3",
              }));
}
