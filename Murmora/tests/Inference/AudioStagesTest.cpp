#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/AudioEncoder.h"
#include "Murmora/Inference/FeatureExtractor.h"
#include "Murmora/tests/Support/FakeModel.h"
#include "Platform/Async/Spawn.h"

using namespace Murmora;
using MurmoraTestSupport::arrayFeature;
using MurmoraTestSupport::describe;
using MurmoraTestSupport::FakeModel;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

MLArrayRef floats(std::vector<std::int64_t> shape, float value = 0) {
    return std::make_shared<MLMultiArray>(std::move(shape), MLMultiArrayDataType::float32, value);
}

// Runs a stage call to its end on the shared pool.
template <class Call>
MLArrayRef run(Call call) {
    return Async::blockOn([&]() -> Async::Task<MLArrayRef> {
        auto result = co_await call();
        co_return result;
    });
}

// A stage model that answers its one output with `output` (or nothing) and keeps the input array
// it was given.
std::shared_ptr<FakeModel> stageModel(const char* inputName, std::vector<std::int64_t> inputShape,
                                      const char* outputName, std::vector<std::int64_t> outputShape,
                                      MLArrayRef output, MLArrayRef* seenInput) {
    return std::make_shared<FakeModel>(
        describe({arrayFeature(inputName, inputShape, MLMultiArrayDataType::float32)},
                 {arrayFeature(outputName, outputShape)}),
        [=](const ML::MLFeatureProvider& input) {
            *seenInput = input.featureValue(inputName)->multiArrayValue();
            std::map<std::string, ML::MLFeatureValue> values;
            if (output)
                values.emplace(outputName, ML::MLFeatureValue(output));
            return values;
        });
}

}  // namespace

TEST(AudioStagesTest, UnloadedStagesAnswerNoDimensionsAndRefuseToRun) {
    FeatureExtractor mel;
    AudioEncoder encoder;
    EXPECT_EQ(mel.melCount(), std::nullopt);
    EXPECT_EQ(mel.windowSamples(), std::nullopt);
    EXPECT_EQ(encoder.embedSize(), std::nullopt);
    EXPECT_EQ(encoder.sequenceLength(), std::nullopt);

    struct Case {
        std::function<MLArrayRef()> call;
        WhisperError expected;
    };
    const Case cases[] = {
        {[&] { return run([&] { return mel.logMelSpectrogram(floats({480000})); }); },
         WhisperError(WhisperError::Case::modelsUnavailable, "Models are unavailable")},
        {[&] { return run([&] {
                   return encoder.encodeFeatures(floats({1, 80, 1, 3000}));
               }); },
         WhisperError(WhisperError::Case::modelsUnavailable, "Models are unavailable")},
        // The input check comes first, with or without a model.
        {[&] { return run([&] { return mel.logMelSpectrogram(nullptr); }); },
         WhisperError(WhisperError::Case::audioProcessingFailed,
                      "FeatureExtractor input must be MLMultiArray")},
        {[&] { return run([&] { return encoder.encodeFeatures(nullptr); }); },
         WhisperError(WhisperError::Case::audioProcessingFailed,
                      "AudioEncoder input must be MLMultiArray")},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.expected.message();
        } catch (const WhisperError& error) {
            EXPECT_EQ(error, c.expected);
        }
    }
}

TEST(AudioStagesTest, DimensionsComeFromTheModelDescription) {
    FeatureExtractor mel;
    MLArrayRef seen;
    mel.setModel(
        stageModel("audio", {480000}, "melspectrogram_features", {1, 80, 1, 3000}, nullptr, &seen));
    EXPECT_EQ(mel.melCount(), 80);
    EXPECT_EQ(mel.windowSamples(), 480000);

    struct Case {
        ML::MLFeatureDescription output;
        std::optional<int> embedSize;
        std::optional<int> sequenceLength;
    };
    const Case cases[] = {
        {arrayFeature("encoder_output_embeds", {1, 384, 1, 1500}), 384, 1500},
        {arrayFeature("encoder_output_embeds", {1, 512}), 512, std::nullopt},
        {arrayFeature("other_name", {1, 384, 1, 1500}), std::nullopt, std::nullopt},
        {ML::MLFeatureDescription{"encoder_output_embeds", ML::MLFeatureType::int64, std::nullopt,
                                  false},
         std::nullopt, std::nullopt},
        {ML::MLFeatureDescription{"encoder_output_embeds", ML::MLFeatureType::multiArray,
                                  std::nullopt, false},
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        AudioEncoder encoder;
        encoder.setModel(std::make_shared<FakeModel>(describe({}, {c.output}), [](const auto&) {
            return std::map<std::string, ML::MLFeatureValue>{};
        }));
        EXPECT_EQ(encoder.embedSize(), c.embedSize) << c.output.name;
        EXPECT_EQ(encoder.sequenceLength(), c.sequenceLength) << c.output.name;
    }
}

TEST(AudioStagesTest, StagesRunOnePredictionAndPickTheirOutput) {
    const auto features = floats({1, 80, 1, 3000}, 0.5f);
    const auto embeddings = floats({1, 384, 1, 1500}, 0.25f);
    MLArrayRef melSeen;
    MLArrayRef encoderSeen;
    FeatureExtractor mel;
    AudioEncoder encoder;
    const auto melModel = stageModel("audio", {480000}, "melspectrogram_features", {1, 80, 1, 3000},
                                     features, &melSeen);
    const auto encoderModel =
        stageModel("melspectrogram_features", {1, 80, 1, 3000}, "encoder_output_embeds",
                   {1, 384, 1, 1500}, embeddings, &encoderSeen);
    mel.setModel(melModel);
    encoder.setModel(encoderModel);

    const auto audio = floats({480000}, 0.1f);
    const auto melOutput = run([&] { return mel.logMelSpectrogram(audio); });
    const auto encoded = run([&] { return encoder.encodeFeatures(melOutput); });

    EXPECT_EQ(melSeen, audio) << "the provider hands over the caller's array itself";
    EXPECT_EQ(melOutput, features);
    EXPECT_EQ(encoderSeen, features);
    EXPECT_EQ(encoded, embeddings);
    EXPECT_EQ(melModel->inputNames, std::vector<std::set<std::string>>{{"audio"}});
    EXPECT_EQ(encoderModel->inputNames,
              std::vector<std::set<std::string>>{{"melspectrogram_features"}});
}

TEST(AudioStagesTest, MissingOutputIsAbsentAndPredictionErrorsPropagate) {
    MLArrayRef seen;
    FeatureExtractor mel;
    mel.setModel(
        stageModel("audio", {16}, "melspectrogram_features", {1, 2, 1, 2}, nullptr, &seen));
    EXPECT_EQ(run([&] { return mel.logMelSpectrogram(floats({16})); }), nullptr);

    AudioEncoder encoder;
    encoder.setModel(std::make_shared<FakeModel>(
        describe({}, {}), [](const auto&) -> std::map<std::string, ML::MLFeatureValue> {
            throw ML::MLModelError(ML::MLModelError::Reason::invalidInput, "bad input");
        }));
    EXPECT_THROW(run([&] { return encoder.encodeFeatures(floats({1})); }), ML::MLModelError);
}

TEST(AudioStagesTest, CancelledTaskGetsTheCancellationErrorBeforeAnyPrediction) {
    MLArrayRef seen;
    FeatureExtractor mel;
    const auto model =
        stageModel("audio", {16}, "melspectrogram_features", {1, 2, 1, 2}, floats({4}), &seen);
    mel.setModel(model);
    auto cancellation = std::make_shared<Async::CancellationState>();
    cancellation->cancel();
    auto handle = Async::spawn(
        Async::ThreadPool::shared(),
        [&]() -> Async::Task<MLArrayRef> {
            auto audio = floats({16});
            auto result = co_await mel.logMelSpectrogram(audio);
            co_return result;
        },
        cancellation);
    EXPECT_THROW(handle.get(), Async::CancellationError);
    EXPECT_EQ(model->predictions, 0);
}

TEST(AudioStagesTest, FailedLoadKeepsTheModelAndUnloadDropsIt) {
    MLArrayRef seen;
    FeatureExtractor mel;
    const auto model =
        stageModel("audio", {16}, "melspectrogram_features", {1, 2, 1, 2}, floats({4}), &seen);
    mel.setModel(model);
    const auto missing = std::filesystem::temp_directory_path() / "no-such-stage.mlmodelc";
    EXPECT_THROW(Async::blockOn([&]() -> Async::Task<void> {
                     co_await mel.loadModel(missing, ML::MLComputeUnits::cpuOnly, false);
                 }),
                 ML::MLModelError);
    EXPECT_EQ(mel.model(), model);
    mel.unloadModel();
    EXPECT_EQ(mel.model(), nullptr);
}
