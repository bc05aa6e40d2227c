#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <thread>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/tests/Support/TinyWhisper.h"

using namespace ML;
namespace fs = std::filesystem;
using ML::Testing::TinyWhisper;
using TembraCore::Testing::TemporaryFolder;

namespace {

constexpr std::int64_t cacheLength = 224;
constexpr std::int64_t cacheEmbedDim = 128;

std::shared_ptr<MLMultiArray> floats(std::vector<std::int64_t> shape, float value = 0.0f) {
    return std::make_shared<MLMultiArray>(std::move(shape), MLMultiArrayDataType::float32, value);
}

std::vector<float> readFloats(const fs::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<float> values(static_cast<std::size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

// The largest difference, relative to the reference's largest magnitude.
float relativeError(const std::vector<float>& actual, const float* expected, std::size_t count) {
    float difference = 0;
    float scale = 0;
    for (std::size_t i = 0; i < count; ++i) {
        difference = std::max(difference, std::abs(actual[i] - expected[i]));
        scale = std::max(scale, std::abs(expected[i]));
    }
    return difference / scale;
}

std::shared_ptr<MLMultiArray> output(const MLFeatureProvider& provider, const std::string& name) {
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

// A decoding window's inputs, advanced one position per step as the engine's token loop does.
struct DecoderWindow {
    explicit DecoderWindow(std::shared_ptr<MLMultiArray> encoderOutput,
                           std::int64_t embedDim = cacheEmbedDim)
        : encoderOutput(std::move(encoderOutput)),
          embedDim(embedDim),
          keyCache(
              std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, embedDim, 1, cacheLength},
                                             MLMultiArrayDataType::float16)),
          valueCache(
              std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, embedDim, 1, cacheLength},
                                             MLMultiArrayDataType::float16)) {}

    MLDictionaryFeatureProvider inputs(std::int32_t token, std::int64_t position) {
        inputIds->data<std::int32_t>()[0] = token;
        cacheLengthArray->data<std::int32_t>()[0] = static_cast<std::int32_t>(position);
        std::fill_n(updateMask->data<std::int32_t>(), cacheLength, 0);
        updateMask->data<std::int32_t>()[position] = 1;
        paddingMask->data<Float16>()[position] = Float16(0);
        return MLDictionaryFeatureProvider(
            {{"input_ids", MLFeatureValue(inputIds)},
             {"cache_length", MLFeatureValue(cacheLengthArray)},
             {"key_cache", MLFeatureValue(keyCache)},
             {"value_cache", MLFeatureValue(valueCache)},
             {"kv_cache_update_mask", MLFeatureValue(updateMask)},
             {"encoder_output_embeds", MLFeatureValue(encoderOutput)},
             {"decoder_key_padding_mask", MLFeatureValue(paddingMask)}});
    }

    void store(const MLFeatureProvider& result, std::int64_t position) {
        const auto keys = output(result, "key_cache_updates");
        const auto values = output(result, "value_cache_updates");
        for (std::int64_t e = 0; e < embedDim; ++e) {
            keyCache->data<Float16>()[e * cacheLength + position] = keys->data<Float16>()[e];
            valueCache->data<Float16>()[e * cacheLength + position] = values->data<Float16>()[e];
        }
    }

    std::shared_ptr<MLMultiArray> encoderOutput;
    std::int64_t embedDim;
    std::shared_ptr<MLMultiArray> keyCache;
    std::shared_ptr<MLMultiArray> valueCache;
    std::shared_ptr<MLMultiArray> inputIds =
        std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1}, MLMultiArrayDataType::int32);
    std::shared_ptr<MLMultiArray> cacheLengthArray =
        std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1}, MLMultiArrayDataType::int32);
    std::shared_ptr<MLMultiArray> updateMask = std::make_shared<MLMultiArray>(
        std::vector<std::int64_t>{1, cacheLength}, MLMultiArrayDataType::int32);
    std::shared_ptr<MLMultiArray> paddingMask = std::make_shared<MLMultiArray>(
        std::vector<std::int64_t>{1, cacheLength}, MLMultiArrayDataType::float16, Float16(-10000));
};

std::vector<float> testAudio() {
    std::vector<float> audio(480000, 0.0f);
    std::uint32_t noise = 12345;
    // Tones and noise, then five seconds of silence, so the floor of the log scale is reached.
    for (std::size_t i = 0; i < 400000; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        noise = noise * 1664525u + 1013904223u;
        audio[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t) +
                                      0.2 * std::sin(2 * std::numbers::pi * 1234 * t) *
                                          std::sin(2 * std::numbers::pi * 0.5 * t) +
                                      0.05 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
    }
    return audio;
}

}  // namespace

namespace {

// The reference forward pass's outputs for one checkpoint, audio and token sequence.
struct Reference {
    std::vector<float> mel, encoder, logits, alignment;
};

Reference referenceOf(const fs::path& checkpoint, const std::vector<float>& audio,
                      const std::vector<std::int32_t>& tokens, const fs::path& folder) {
    std::ofstream(folder / "audio.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(audio.data()),
               static_cast<std::streamsize>(audio.size() * sizeof(float)));
    std::string tokenList;
    for (const auto token : tokens)
        tokenList += (tokenList.empty() ? "" : ",") + std::to_string(token);
    const std::string command =
        "OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + std::string(TEMBRA_SOURCE_DIR) +
        "/Platform/ML/tests/reference/whisper_reference.py " + checkpoint.string() + " " +
        (folder / "audio.f32").string() + " " + tokenList + " " + (folder / "reference").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return {readFloats(folder / "reference" / "mel.f32"),
            readFloats(folder / "reference" / "encoder.f32"),
            readFloats(folder / "reference" / "logits.f32"),
            readFloats(folder / "reference" / "alignment.f32")};
}

// Runs the three stages of `bundles` on the audio and tokens and compares every output with the
// reference, with the stages' kernels on `threads` threads; `weights` names the bundles in failure
// messages.
void expectStagesMatch(const Reference& reference, const fs::path& bundles,
                       const WhisperCheckpointDimensions& dimensions,
                       const std::vector<float>& audio, const std::vector<std::int32_t>& tokens,
                       const std::string& weights, int threads) {
    SCOPED_TRACE(weights + ", " + std::to_string(threads) + " thread(s)");
    const MLModelConfiguration configuration{MLComputeUnits::all, threads};
    const auto width = static_cast<std::size_t>(dimensions.dModel);
    const auto vocabulary = static_cast<std::size_t>(dimensions.vocabSize);
    const auto bundle = [&](const std::string& stage) {
        return (bundles / (stage + ".mlmodelc")).string();
    };
    const auto audioArray = floats({480000});
    std::copy(audio.begin(), audio.end(), audioArray->data<float>());
    const auto mel = MLModel::load(bundle("MelSpectrogram"), configuration)
                         ->prediction(MLDictionaryFeatureProvider({{"audio", audioArray}}));
    const auto features = output(*mel, "melspectrogram_features");
    ASSERT_TRUE(features);
    ASSERT_EQ(reference.mel.size(), 80u * 3000u);
    EXPECT_LT(relativeError(features->toFloatArray(), reference.mel.data(), reference.mel.size()),
              2e-3f);

    const auto encoded =
        MLModel::load(bundle("AudioEncoder"), configuration)
            ->prediction(MLDictionaryFeatureProvider({{"melspectrogram_features", features}}));
    const auto embeds = output(*encoded, "encoder_output_embeds");
    ASSERT_TRUE(embeds);
    ASSERT_EQ(reference.encoder.size(), width * 1500u);
    EXPECT_LT(
        relativeError(embeds->toFloatArray(), reference.encoder.data(), reference.encoder.size()),
        3e-3f);

    const auto decoder = MLModel::load(bundle("TextDecoder"), configuration);
    DecoderWindow window(embeds, dimensions.decoderLayers * dimensions.dModel);
    ASSERT_EQ(reference.logits.size(), tokens.size() * vocabulary);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const auto result =
            decoder->prediction(window.inputs(tokens[t], static_cast<std::int64_t>(t)));
        const auto logits = output(*result, "logits");
        ASSERT_TRUE(logits);
        EXPECT_EQ(logits->shape(),
                  (std::vector<std::int64_t>{1, 1, static_cast<std::int64_t>(vocabulary)}));
        EXPECT_LT(relativeError(logits->toFloatArray(), reference.logits.data() + t * vocabulary,
                                vocabulary),
                  3e-3f)
            << "position " << t;
        const auto alignment = output(*result, "alignment_heads_weights");
        ASSERT_TRUE(alignment);
        EXPECT_LT(
            relativeError(alignment->toFloatArray(), reference.alignment.data() + t * 1500, 1500),
            5e-3f)
            << "position " << t;
        window.store(*result, static_cast<std::int64_t>(t));
    }
}

}  // namespace

// The three stages against an independent float64 reference of the standard forward pass, which
// recomputes the whole token sequence at every position: the cached steps must agree with it, on
// one thread and on several (the decoder's rows and heads, the encoder's blocks split over the
// pool), with fp32 and fp16 weights.
TEST(WhisperStagesTest, StagesMatchTheReferenceForwardPass) {
    const auto& tiny = TinyWhisper::shared();
    TemporaryFolder folder;
    const auto audio = testAudio();
    const std::vector<std::int32_t> tokens = {5, 77, 300, 12, 599, 42, 8, 77};
    const auto reference = referenceOf(tiny.checkpoint(), audio, tokens, folder.path());
    for (const int threads : {1, 4})
        expectStagesMatch(reference, tiny.bundles(), WhisperCheckpointDimensions{}, audio, tokens,
                          "fp32 weights", threads);
}

// The published sizes, whose widths, head counts, feed-forward widths and vocabulary reach every
// vector path and every split of the kernels; one layer of each stack, as more layers only repeat
// the same kernels and would make the float64 reference run for minutes. The checkpoints hold
// fp16-representable weights, so the fp16 bundles hold exactly the reference's weights and both
// bundle kinds meet the same tolerances.
TEST(WhisperStagesTest, PublishedSizesMatchTheReferenceInBothWeightPrecisions) {
    const auto oneLayer = [](WhisperCheckpointDimensions dimensions) {
        dimensions.encoderLayers = 1;
        dimensions.decoderLayers = 1;
        return dimensions;
    };
    const struct {
        std::string name;
        WhisperCheckpointDimensions dimensions;
    } sizes[] = {
        {"tiny", oneLayer(WhisperCheckpointDimensions::tiny())},
        {"base", oneLayer(WhisperCheckpointDimensions::base())},
    };
    const auto audio = testAudio();
    const std::vector<std::int32_t> tokens = {50258, 50359, 1012, 51864};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        TemporaryFolder folder;
        const fs::path checkpoint = folder.path() / "checkpoint";
        WhisperCheckpointGenerator::generate(checkpoint.string(), size.dimensions, 11, true);
        WhisperCheckpointCompiler::compile(checkpoint.string(), (folder.path() / "wide").string(),
                                           {224, false, false});
        WhisperCheckpointCompiler::compile(checkpoint.string(), (folder.path() / "half").string(),
                                           {224, true, true});
        const auto reference = referenceOf(checkpoint, audio, tokens, folder.path());
        for (const int threads : {1, 3}) {
            expectStagesMatch(reference, folder.path() / "wide", size.dimensions, audio, tokens,
                              "fp32 weights", threads);
            expectStagesMatch(reference, folder.path() / "half", size.dimensions, audio, tokens,
                              "fp16 weights", threads);
        }
    }
}

TEST(WhisperStagesTest, DecoderRefusesStepsOutsideItsCache) {
    const auto decoder = MLModel::load(TinyWhisper::shared().bundle("TextDecoder"));
    const auto embeds = std::make_shared<MLMultiArray>(
        std::vector<std::int64_t>{1, 64, 1, 1500}, MLMultiArrayDataType::float16, Float16(0.1f));
    const struct {
        std::string name;
        std::function<void(DecoderWindow&, MLDictionaryFeatureProvider&)> spoil;
        std::string fault;
    } cases[] = {
        {"position at the cache length",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             window.cacheLengthArray->data<std::int32_t>()[0] = cacheLength;
         },
         "cache_length 224 is outside the cache of 224 positions"},
        {"negative position",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             window.cacheLengthArray->data<std::int32_t>()[0] = -1;
         },
         "cache_length -1 is outside"},
        {"token outside the vocabulary",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             window.inputIds->data<std::int32_t>()[0] = 600;
         },
         "outside the vocabulary"},
        {"two update positions",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             window.updateMask->data<std::int32_t>()[7] = 1;
         },
         "more than one position"},
        {"no update position",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             std::fill_n(window.updateMask->data<std::int32_t>(), cacheLength, 0);
         },
         "marks no position"},
        {"every position closed",
         [](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             std::fill_n(window.paddingMask->data<Float16>(), cacheLength, Float16(-10000));
         },
         "closes every position"},
        {"short cache",
         [](DecoderWindow&, MLDictionaryFeatureProvider& inputs) {
             inputs.set("key_cache", MLFeatureValue(floats({1, cacheEmbedDim, 1, 200})));
         },
         "\"key_cache\" has 25600 elements"},
        {"missing input",
         [](DecoderWindow&, MLDictionaryFeatureProvider& inputs) {
             inputs = MLDictionaryFeatureProvider();
         },
         "Missing model input \"input_ids\""},
    };
    for (const auto& entry : cases) {
        DecoderWindow window(embeds);
        auto inputs = window.inputs(3, 0);
        entry.spoil(window, inputs);
        try {
            decoder->prediction(inputs);
            ADD_FAILURE() << entry.name << " was accepted";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.reason(), MLModelError::Reason::invalidInput) << entry.name;
            EXPECT_NE(std::string(error.what()).find(entry.fault), std::string::npos)
                << entry.name << ": " << error.what();
        }
    }
}

// A step reads the caller's cache everywhere but at the update position, where its own key and
// value stand: whatever the cache holds there (last step's entry, zeros, garbage, NaN) and wherever
// that position lies among the open ones, and whether the cache comes as fp16 or fp32, the step's
// outputs are the same.
TEST(WhisperStagesTest, DecoderStepUsesItsOwnKeyAndValueAtTheUpdatePosition) {
    const auto decoder = MLModel::load(TinyWhisper::shared().bundle("TextDecoder"),
                                       MLModelConfiguration{MLComputeUnits::all, 2});
    const auto embeds = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, 64, 1, 1500},
                                                       MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < embeds->count(); ++i)
        embeds->data<Float16>()[i] = Float16(static_cast<float>(i % 89) / 89.0f - 0.5f);
    const auto asFloats = [](const std::shared_ptr<MLMultiArray>& half) {
        const auto values = half->toFloatArray();
        auto wide = floats(half->shape());
        std::copy(values.begin(), values.end(), wide->data<float>());
        return MLFeatureValue(wide);
    };
    const std::int64_t updatePosition = 3;
    const auto fillUpdatePosition = [&](DecoderWindow& window, float value) {
        for (std::int64_t e = 0; e < cacheEmbedDim; ++e) {
            window.keyCache->data<Float16>()[e * cacheLength + updatePosition] = Float16(value);
            window.valueCache->data<Float16>()[e * cacheLength + updatePosition] = Float16(value);
        }
    };
    const struct {
        std::string name;
        std::function<void(DecoderWindow&, MLDictionaryFeatureProvider&)> change;
    } cases[] = {
        {"zeros at the update position",
         [&](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             fillUpdatePosition(window, 0.0f);
         }},
        {"large values at the update position",
         [&](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             fillUpdatePosition(window, 60000.0f);
         }},
        {"NaN at the update position",
         [&](DecoderWindow& window, MLDictionaryFeatureProvider&) {
             fillUpdatePosition(window, std::numeric_limits<float>::quiet_NaN());
         }},
        {"fp32 cache",
         [&](DecoderWindow& window, MLDictionaryFeatureProvider& inputs) {
             inputs.set("key_cache", asFloats(window.keyCache));
             inputs.set("value_cache", asFloats(window.valueCache));
         }},
    };
    const std::vector<std::int32_t> tokens = {5, 77, 300, 12, 599, 42};
    const auto outputsOf =
        [&](const std::function<void(DecoderWindow&, MLDictionaryFeatureProvider&)>& change) {
            DecoderWindow window(embeds);
            for (std::size_t t = 0; t < tokens.size(); ++t) {
                const auto position = static_cast<std::int64_t>(t);
                window.store(*decoder->prediction(window.inputs(tokens[t], position)), position);
            }
            // Position 3 again, with 0 to 5 open: the update lies amid the open positions.
            auto inputs = window.inputs(tokens[3], updatePosition);
            if (change)
                change(window, inputs);
            const auto result = decoder->prediction(inputs);
            std::vector<std::vector<float>> outputs;
            for (const char* name :
                 {"logits", "key_cache_updates", "value_cache_updates", "alignment_heads_weights"})
                outputs.push_back(output(*result, name)->toFloatArray());
            return outputs;
        };
    const auto expected = outputsOf(nullptr);
    for (const float value : expected[0])
        ASSERT_TRUE(std::isfinite(value));
    for (const auto& entry : cases)
        EXPECT_EQ(outputsOf(entry.change), expected) << entry.name;
}

TEST(WhisperStagesTest, CompilerRefusesCachesTheDecodingLoopWouldOverrun) {
    const auto& tiny = TinyWhisper::shared();
    TemporaryFolder folder;
    for (const std::int64_t length : {0, 223, 449}) {
        EXPECT_THROW(WhisperCheckpointCompiler::compile(tiny.checkpoint().string(),
                                                        folder.path().string(), {length, false}),
                     MLModelError)
            << length;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "TextDecoder.mlmodelc"));
}

namespace {

std::shared_ptr<MLMultiArray> patternedEmbeds(int seed) {
    auto embeds = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, 64, 1, 1500},
                                                 MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < embeds->count(); ++i)
        embeds->data<Float16>()[i] = Float16(std::sin(0.001f * static_cast<float>(i * seed)));
    return embeds;
}

// Logits of every step of a short window decoded on `decoder`.
std::vector<std::vector<float>> decodeWindow(const MLModel& decoder,
                                             std::shared_ptr<MLMultiArray> embeds) {
    DecoderWindow window(std::move(embeds));
    std::vector<std::vector<float>> logits;
    for (std::int64_t t = 0; t < 5; ++t) {
        const auto result =
            decoder.prediction(window.inputs(static_cast<std::int32_t>(11 + 50 * t), t));
        logits.push_back(output(*result, "logits")->toFloatArray());
        window.store(*result, t);
    }
    return logits;
}

}  // namespace

TEST(WhisperStagesTest, HalfPrecisionCheckpointsAndBundlesKeepTheirWeights) {
    TemporaryFolder folder;
    const auto checkpoint = (folder.path() / "checkpoint").string();
    WhisperCheckpointGenerator::generate(checkpoint, WhisperCheckpointDimensions{}, 7, true);
    WhisperCheckpointCompiler::compile(checkpoint, (folder.path() / "wide").string(),
                                       {224, false, false});
    WhisperCheckpointCompiler::compile(checkpoint, (folder.path() / "half").string(),
                                       {224, true, true});
    const auto embeds = patternedEmbeds(3);
    const auto wide = decodeWindow(
        *MLModel::load((folder.path() / "wide/TextDecoder.mlmodelc").string()), embeds);
    const auto half = decodeWindow(
        *MLModel::load((folder.path() / "half/TextDecoder.mlmodelc").string()), embeds);
    // Both bundles hold the same half-precision checkpoint; only the folded query scaling rounds.
    for (std::size_t t = 0; t < wide.size(); ++t)
        EXPECT_LT(relativeError(half[t], wide[t].data(), wide[t].size()), 2e-3f) << t;
    EXPECT_LT(fs::file_size(folder.path() / "half/TextDecoder.mlmodelc/weights.bin") * 10,
              fs::file_size(folder.path() / "wide/TextDecoder.mlmodelc/weights.bin") * 6);

    // The same seed at full precision differs from the rounded weights by rounding only.
    const auto full =
        decodeWindow(*MLModel::load(TinyWhisper::shared().bundle("TextDecoder")), embeds);
    for (std::size_t t = 0; t < full.size(); ++t)
        EXPECT_LT(relativeError(half[t], full[t].data(), full[t].size()), 2e-2f) << t;
}

TEST(WhisperStagesTest, ConcurrentWindowsOnOneDecoderMatchTheirSerialRuns) {
    const auto decoder = MLModel::load(TinyWhisper::shared().bundle("TextDecoder"));
    const std::vector<std::shared_ptr<MLMultiArray>> embeds = {
        patternedEmbeds(1), patternedEmbeds(2), patternedEmbeds(5)};
    std::vector<std::vector<std::vector<float>>> serial;
    for (const auto& window : embeds)
        serial.push_back(decodeWindow(*decoder, window));
    EXPECT_NE(serial[0], serial[1]);

    std::vector<std::vector<std::vector<float>>> concurrent(embeds.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < embeds.size(); ++i)
        threads.emplace_back([&, i] { concurrent[i] = decodeWindow(*decoder, embeds[i]); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(concurrent, serial);
}

TEST(WhisperStagesTest, CompilerNamesTheFaultOfAnUnusableCheckpoint) {
    const auto& tiny = TinyWhisper::shared();
    const auto editConfig = [](const std::function<void(nlohmann::json&)>& edit) {
        return [edit](const fs::path& checkpoint) {
            std::ifstream in(checkpoint / "config.json");
            auto config = nlohmann::json::parse(in);
            edit(config);
            std::ofstream(checkpoint / "config.json") << config.dump();
        };
    };
    const struct {
        std::string name;
        std::function<void(const fs::path&)> spoil;
        std::string fault;
    } cases[] = {
        {"no configuration", [](const fs::path& c) { fs::remove(c / "config.json"); }, "missing"},
        {"heads that do not divide the width",
         editConfig([](nlohmann::json& config) { config["decoder_attention_heads"] = 3; }),
         "multiple of the attention head counts"},
        {"missing size", editConfig([](nlohmann::json& config) { config.erase("vocab_size"); }),
         "\"vocab_size\""},
        {"vocabulary unlike the token table",
         editConfig([](nlohmann::json& config) { config["vocab_size"] = 601; }),
         "model.decoder.embed_tokens.weight has an unexpected shape"},
        {"truncated weights",
         [](const fs::path& c) { fs::resize_file(c / "model.safetensors", 4); },
         "shorter than its header length"},
        {"weights cut short",
         [](const fs::path& c) {
             fs::resize_file(c / "model.safetensors", fs::file_size(c / "model.safetensors") / 2);
         },
         "lies outside the data"},
    };
    for (const auto& entry : cases) {
        TemporaryFolder folder;
        const fs::path checkpoint = folder.path() / "checkpoint";
        fs::copy(tiny.checkpoint(), checkpoint, fs::copy_options::recursive);
        entry.spoil(checkpoint);
        try {
            WhisperCheckpointCompiler::compile(checkpoint.string(),
                                               (folder.path() / "out").string());
            ADD_FAILURE() << entry.name << " compiled";
        } catch (const MLModelError& error) {
            EXPECT_EQ(error.reason(), MLModelError::Reason::invalidCheckpoint) << entry.name;
            EXPECT_NE(std::string(error.what()).find(entry.fault), std::string::npos)
                << entry.name << ": " << error.what();
        }
    }
}
