#include <gtest/gtest.h>

#include <cmath>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/Diarizer/SegmentationProcessor.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "Sonarith/tests/Support/RecordingModel.h"

namespace segmentation_processor_test {

using namespace Sonarith;
using Sonarith::Testing::DiarizerModelsFixture;
using Sonarith::Testing::RecordingModel;

constexpr std::int64_t chunk = 160000;

// One frame's seven scores with `peaks` at 1 and the rest at 0.
std::vector<float> frameScores(std::initializer_list<int> peaks) {
    std::vector<float> scores(7, 0.0f);
    for (const int peak : peaks)
        scores[static_cast<std::size_t>(peak)] = 1.0f;
    return scores;
}

std::string processingFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DiarizerError& error) {
        EXPECT_EQ(error.kind(), DiarizerError::Kind::processingFailed);
        return error.message();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

TEST(SegmentationProcessor, AShortChunkIsZeroPaddedToTheChunkSize) {
    RecordingModel model(RecordingModel::answering("segments", {1, 1, 7}, frameScores({1})));
    std::vector<float> samples(80000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f + static_cast<float>(i % 7);
    SegmentationProcessor().getSegments(samples, model, chunk);

    const auto calls = model.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].shapes.at("audio"), (std::vector<std::int64_t>{1, 1, chunk}));
    const auto& audio = calls[0].values.at("audio");
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), audio.begin()));
    EXPECT_TRUE(std::all_of(audio.begin() + 80000, audio.end(), [](float v) { return v == 0; }));

    // Samples beyond the chunk size are left out.
    std::vector<float> longer(chunk + 500, 1.0f);
    SegmentationProcessor().getSegments(longer, model, chunk);
    EXPECT_EQ(model.calls()[1].values.at("audio").size(), static_cast<std::size_t>(chunk));
}

TEST(SegmentationProcessor, EachFrameTakesTheSpeakersOfItsBestClassAndTiesGoToTheLowerClass) {
    const struct {
        std::vector<float> scores;
        std::vector<float> speakers;
    } cases[] = {
        {frameScores({0}), {0, 0, 0}},
        {frameScores({1}), {1, 0, 0}},
        {frameScores({2}), {0, 1, 0}},
        {frameScores({3}), {0, 0, 1}},
        {frameScores({4}), {1, 1, 0}},
        {frameScores({5}), {1, 0, 1}},
        {frameScores({6}), {0, 1, 1}},
        {frameScores({2, 5}), {0, 1, 0}},
        {std::vector<float>(7, -1.5f), {0, 0, 0}},
        // Fewer classes than seven still give three speakers per frame.
        {{0.1f, 0.2f, 0.9f}, {0, 1, 0}},
    };
    const SegmentationProcessor processor;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto classes = static_cast<std::int64_t>(cases[i].scores.size());
        RecordingModel model(
            RecordingModel::answering("segments", {1, 1, classes}, cases[i].scores));
        const auto activity = processor.getSegments(std::vector<float>(10), model, chunk);
        ASSERT_EQ(activity.size(), 1u);
        ASSERT_EQ(activity[0].size(), 1u);
        EXPECT_EQ(activity[0][0], cases[i].speakers) << "case " << i;
    }
}

TEST(SegmentationProcessor, UnusableOutputsAreRefused) {
    const SegmentationProcessor processor;
    const std::vector<float> samples(100, 0.1f);
    RecordingModel missing(RecordingModel::answering("log_probs", {1, 2, 7}, {}));
    EXPECT_EQ(processingFailureOf([&] { processor.getSegments(samples, missing, chunk); }),
              "Missing segments output from segmentation model");
    RecordingModel notAnArray([] {
        auto output = std::make_unique<ML::MLDictionaryFeatureProvider>();
        output->set("segments", ML::MLFeatureValue(std::int64_t{3}));
        return output;
    });
    EXPECT_EQ(processingFailureOf([&] { processor.getSegments(samples, notAnArray, chunk); }),
              "Missing segments output from segmentation model");
    // Two dimensions, or eight classes whose best is class 7: nothing to decode them into.
    RecordingModel flat(RecordingModel::answering("segments", {4, 7}, std::vector<float>(28)));
    EXPECT_FALSE(processingFailureOf([&] { processor.getSegments(samples, flat, chunk); }).empty());
    std::vector<float> eight(8, 0.0f);
    eight[7] = 1.0f;
    RecordingModel wide(RecordingModel::answering("segments", {1, 1, 8}, eight));
    EXPECT_FALSE(processingFailureOf([&] { processor.getSegments(samples, wide, chunk); }).empty());
}

TEST(SegmentationProcessor, DecodesTheCompiledModelsScoresOnAChunk) {
    const auto model = DiarizerModelsFixture::shared().segmentationModel();
    std::vector<float> samples(chunk);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f) *
                     std::sin(static_cast<float>(i) * 0.0003f);
    const auto activity = SegmentationProcessor().getSegments(samples, *model, chunk);

    ML::MLMultiArray audio({1, 1, chunk}, ML::MLMultiArrayDataType::float32);
    std::copy(samples.begin(), samples.end(), audio.data<float>());
    const auto direct = model->prediction(
        ML::MLDictionaryFeatureProvider({{"audio", ML::MLFeatureValue::fromMultiArray(audio)}}));
    const auto scores = direct->featureValue("segments")->multiArrayValue()->toFloatArray();
    ASSERT_EQ(activity.size(), 1u);
    ASSERT_EQ(activity[0].size(), 589u);
    for (std::size_t f = 0; f < 589; ++f) {
        const auto* frame = scores.data() + f * 7;
        const auto best = static_cast<std::size_t>(std::max_element(frame, frame + 7) - frame);
        std::vector<float> expected(3, 0.0f);
        for (const int s : SegmentationProcessor::powersetMapping()[best])
            expected[static_cast<std::size_t>(s)] = 1.0f;
        ASSERT_EQ(activity[0][f], expected) << "frame " << f;
    }
}

}  // namespace segmentation_processor_test
