#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/Diarizer/EmbeddingExtractor.h"
#include "Sonarith/tests/Support/DiarizerModelsFixture.h"
#include "Sonarith/tests/Support/RecordingModel.h"

namespace embedding_extractor_test {

using namespace Sonarith;
using Sonarith::Testing::DiarizerModelsFixture;
using Sonarith::Testing::RecordingModel;

constexpr std::size_t window = 160000;

std::vector<float> ramp(std::size_t count, float start = 1.0f) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), start);
    return values;
}

std::shared_ptr<RecordingModel> embeddingModel() {
    return std::make_shared<RecordingModel>(
        RecordingModel::answering("embedding", {3, 256}, ramp(3 * 256)));
}

// Row 0 of an input recorded by the model.
std::vector<float> rowZero(const RecordingModel::Call& call, const std::string& name) {
    const auto& values = call.values.at(name);
    return {values.begin(), values.begin() + call.shapes.at(name)[1]};
}

TEST(EmbeddingExtractor, MasksBelowTheThresholdGiveZerosWithoutAPrediction) {
    const auto model = embeddingModel();
    const EmbeddingExtractor extractor(model);
    EXPECT_TRUE(extractor.getEmbeddings(ramp(100), {}, 10.0f).empty());
    EXPECT_TRUE(model->calls().empty());

    const std::vector<std::vector<float>> masks = {
        std::vector<float>(101, 1.0f),   // 101: embedded
        std::vector<float>(101, 0.05f),  // 5.05: below
        [] {
            std::vector<float> m(101, 0.0f);
            std::fill_n(m.begin(), 10, 1.0f);
            return m;
        }(),  // 10: equal
    };
    const auto embeddings = extractor.getEmbeddings(ramp(window), masks, 10.0f);
    ASSERT_EQ(embeddings.size(), 3u);
    EXPECT_EQ(embeddings[0], ramp(256));
    EXPECT_EQ(embeddings[1], std::vector<float>(256, 0.0f));
    EXPECT_EQ(embeddings[2], ramp(256));
    EXPECT_EQ(model->calls().size(), 2u);

    const auto withEmpty =
        extractor.getEmbeddings(ramp(window), {std::vector<float>(101, 0.0f), {}}, 0.5f);
    EXPECT_EQ(withEmpty, (std::vector<std::vector<float>>(2, std::vector<float>(256, 0.0f))));
    EXPECT_EQ(model->calls().size(), 2u);
}

TEST(EmbeddingExtractor, AShortChunkRepeatsItsSamplesAndTheMaskFramesTheyCover) {
    const auto model = embeddingModel();
    const EmbeddingExtractor extractor(model);
    const auto mask = ramp(101, 0.0f);
    extractor.getEmbeddings(ramp(80000), {mask}, 0.0f);
    const auto call = model->calls().at(0);
    EXPECT_EQ(call.shapes.at("waveform"), (std::vector<std::int64_t>{3, 160000}));
    EXPECT_EQ(call.shapes.at("mask"), (std::vector<std::int64_t>{3, 101}));
    auto expectedSamples = ramp(80000);
    const auto again = ramp(80000);
    expectedSamples.insert(expectedSamples.end(), again.begin(), again.end());
    EXPECT_EQ(rowZero(call, "waveform"), expectedSamples);
    // V = (101 × 80000 + 80000) / 160000 = 51 frames, then the first 50 of them again.
    auto expectedMask = ramp(51, 0.0f);
    const auto head = ramp(50, 0.0f);
    expectedMask.insert(expectedMask.end(), head.begin(), head.end());
    EXPECT_EQ(rowZero(call, "mask"), expectedMask);
    // Rows 1 and 2 stay empty.
    const auto& waveform = call.values.at("waveform");
    EXPECT_TRUE(
        std::all_of(waveform.begin() + window, waveform.end(), [](float v) { return v == 0; }));
}

TEST(EmbeddingExtractor, FullAndEmptyChunksAreTakenAsTheyAre) {
    const auto model = embeddingModel();
    const EmbeddingExtractor extractor(model);
    const auto mask = ramp(101, 0.0f);
    extractor.getEmbeddings(ramp(window), {mask}, 0.0f);
    EXPECT_EQ(rowZero(model->calls().at(0), "waveform"), ramp(window));
    EXPECT_EQ(rowZero(model->calls().at(0), "mask"), mask);

    const auto embeddings = extractor.getEmbeddings({}, {mask, mask}, 1.0f);
    ASSERT_EQ(model->calls().size(), 3u);
    for (std::size_t c = 1; c < 3; ++c) {
        EXPECT_EQ(rowZero(model->calls()[c], "waveform"), std::vector<float>(window, 0.0f));
        EXPECT_EQ(rowZero(model->calls()[c], "mask"), std::vector<float>(101, 0.0f));
    }
    EXPECT_EQ(embeddings[1], ramp(256));
}

TEST(EmbeddingExtractor, MissingOrShortEmbeddingOutputs) {
    const auto missing =
        std::make_shared<RecordingModel>(RecordingModel::answering("vector", {1, 256}, ramp(256)));
    EXPECT_EQ(
        EmbeddingExtractor(missing).getEmbeddings(ramp(10), {std::vector<float>(5, 1.0f)}, 1.0f),
        (std::vector<std::vector<float>>{std::vector<float>(256, 0.0f)}));
    const auto shortOutput = std::make_shared<RecordingModel>(
        RecordingModel::answering("embedding", {1, 192}, ramp(192)));
    try {
        EmbeddingExtractor(shortOutput)
            .getEmbeddings(ramp(10), {std::vector<float>(5, 1.0f)}, 1.0f);
        FAIL() << "a 192-value embedding was read as 256";
    } catch (const DiarizerError& error) {
        EXPECT_EQ(error.kind(), DiarizerError::Kind::embeddingExtractionFailed);
        EXPECT_STREQ(error.what(), "Failed to extract speaker embedding from audio.");
    }
}

TEST(EmbeddingExtractor, TheCompiledModelEmbedsEachSpeakerOfAChunk) {
    const auto& fixture = DiarizerModelsFixture::shared();
    const auto model = fixture.embeddingModel();
    const EmbeddingExtractor extractor(model);
    std::vector<float> samples(120000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * std::sin(static_cast<float>(i) * (i < 60000 ? 0.07f : 0.19f));
    std::vector<float> first(589, 0.0f);
    std::vector<float> second(589, 0.0f);
    std::fill_n(first.begin(), 200, 1.0f);
    std::fill(second.begin() + 230, second.begin() + 440, 1.0f);
    const auto embeddings = extractor.getEmbeddings(samples, {first, second}, 10.0f);
    ASSERT_EQ(embeddings.size(), 2u);
    EXPECT_NE(embeddings[0], embeddings[1]);

    // Each is the model's own answer for row 0 of the repeated inputs.
    ML::MLMultiArray waveform({3, 160000}, ML::MLMultiArrayDataType::float32);
    ML::MLMultiArray mask({3, 589}, ML::MLMultiArrayDataType::float32);
    for (std::size_t i = 0; i < window; ++i)
        waveform.data<float>()[i] = samples[i % samples.size()];
    const std::size_t covered = (589 * 120000 + 80000) / 160000;
    for (std::size_t f = 0; f < 589; ++f)
        mask.data<float>()[f] = first[f % covered];
    const auto direct = model->prediction(
        ML::MLDictionaryFeatureProvider({{"waveform", ML::MLFeatureValue::fromMultiArray(waveform)},
                                         {"mask", ML::MLFeatureValue::fromMultiArray(mask)}}));
    const auto expected = direct->featureValue("embedding")->multiArrayValue()->toFloatArray();
    EXPECT_EQ(embeddings[0], std::vector<float>(expected.begin(), expected.begin() + 256));
}

}  // namespace embedding_extractor_test
