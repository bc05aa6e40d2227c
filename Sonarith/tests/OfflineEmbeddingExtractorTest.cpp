#include <gtest/gtest.h>

#include "Sonarith/Diarizer/Offline/OfflineDiarizationError.h"
#include "Sonarith/Diarizer/Offline/OfflineEmbeddingExtractor.h"
#include "Support/LogCapture.h"
#include "Support/OfflineModelDoubles.h"

namespace offline_embedding_extractor_test {

using namespace Sonarith;
using Sonarith::Testing::FunctionModel;
using Sonarith::Testing::OfflineModelDoubles;

// A PLDA stand-in keeping each call's row count; rho row r holds the first value of embedding r.
struct CountingPlda {
    std::shared_ptr<std::vector<std::int64_t>> rows = std::make_shared<std::vector<std::int64_t>>();
    std::shared_ptr<ML::MLModel> model() const {
        return std::make_shared<FunctionModel>(
            ML::MLModelDescription{}, [rows = rows](const ML::MLFeatureProvider& input) {
                const auto embeddings = input.featureValue("embeddings")->multiArrayValue();
                const std::int64_t count = embeddings->shape()[0];
                rows->push_back(count);
                const auto values = embeddings->toFloatArray();
                std::vector<float> rho(static_cast<std::size_t>(count * 128), 0.0f);
                for (std::int64_t r = 0; r < count; ++r)
                    rho[static_cast<std::size_t>(r * 128)] =
                        values[static_cast<std::size_t>(r * 256)];
                return OfflineModelDoubles::single("rho", {count, 128}, rho);
            });
    }
};

TEST(PLDATransform, BatchesOfThirtyTwoInInputOrder) {
    const CountingPlda plda;
    const PLDATransform transform(plda.model(), std::vector<double>(128, 1.0));
    EXPECT_TRUE(transform.transform(std::vector<std::vector<float>>{}).empty());
    EXPECT_TRUE(plda.rows->empty());

    std::vector<std::vector<float>> embeddings;
    for (int i = 0; i < 33; ++i)
        embeddings.push_back(std::vector<float>(256, static_cast<float>(i)));
    const auto rho = transform.transform(embeddings);
    EXPECT_EQ(*plda.rows, (std::vector<std::int64_t>{1, 32, 1}));  // warm-up, then the batches
    ASSERT_EQ(rho.size(), 33u);
    EXPECT_EQ(rho[32][0], 32.0);
    EXPECT_EQ(rho[5].size(), 128u);

    embeddings[7].pop_back();
    try {
        transform.transform(embeddings);
        ADD_FAILURE() << "a 255-value embedding was projected";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Invalid configuration: Expected 256-dim embeddings, got 255");
    }
    EXPECT_THROW(transform.transform(std::vector<float>(10)), OfflineDiarizationError);

    const std::vector<double> a(128, 1.0);
    EXPECT_DOUBLE_EQ(PLDATransform::cosineSimilarity(a, a), 1.0);
    EXPECT_EQ(PLDATransform::cosineSimilarity(a, std::vector<double>(128, 0.0)), 0.0);
    EXPECT_EQ(PLDATransform::cosineSimilarity(std::vector<double>(127, 1.0),
                                              std::vector<double>(127, 1.0)),
              0.0);
}

OfflineEmbeddingExtractor extractor(OfflineDiarizerConfig config, const CountingPlda& plda,
                                    std::shared_ptr<std::vector<std::vector<float>>> weights = {}) {
    auto embedding = OfflineModelDoubles::embedding();
    if (weights) {
        // Keeps every weight input and answers with the first weight in every value.
        ML::MLModelDescription description = embedding->modelDescription();
        embedding = std::make_shared<FunctionModel>(
            description, [weights](const ML::MLFeatureProvider& input) {
                weights->push_back(
                    input.featureValue("weights")->multiArrayValue()->toFloatArray());
                return OfflineModelDoubles::single("embedding", {1, 256},
                                                   std::vector<float>(256, weights->back()[0] + 1));
            });
    }
    return OfflineEmbeddingExtractor(OfflineModelDoubles::filterBank(), embedding,
                                     PLDATransform(plda.model(), std::vector<double>(128, 1.0)),
                                     config);
}

TEST(OfflineEmbeddingExtractor, ShapesFromTheModelsAndSpanEmbedding) {
    const CountingPlda plda;
    auto weights = std::make_shared<std::vector<std::vector<float>>>();
    OfflineDiarizerConfig config;
    config.embedding.batchSize = 0;
    const auto stage = extractor(config, plda, weights);
    EXPECT_EQ(stage.fbankInputShape(), (std::vector<std::int64_t>{1, 1, 160000}));
    EXPECT_EQ(stage.weightInputShape(), (std::vector<std::int64_t>{1, 589}));
    EXPECT_EQ(stage.modelBatchLimit(), 1);

    // 2.5 s of a 10 s window: 589 × 0.25 = 147.25 frames, rounded.
    const ArrayAudioSampleSource recording(std::vector<float>(160000, 0.1f));
    (void)stage.embedSpan(recording, 1.0, 3.5);
    ASSERT_EQ(weights->size(), 1u);
    const auto& mask = weights->back();
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0f), 147);
    EXPECT_EQ(mask[146], 1.0f);
    EXPECT_EQ(mask[147], 0.0f);
    try {
        (void)stage.embedSpan(recording, 10.0, 12.5);
        ADD_FAILURE() << "a span past the end was embedded";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorDescription(),
                  "Processing failed: embedSpan: empty span [10.0s, 12.5s)");
    }

    // A model without the weight input is refused at construction, with the error logged.
    const sonarith_test_support::LogCapture log({"OfflineEmbedding"});
    const auto noWeights = std::make_shared<FunctionModel>(
        ML::MLModelDescription{
            {{"fbank_features", OfflineModelDoubles::array("fbank_features", {1})}},
            {{"embedding", OfflineModelDoubles::array("embedding", {256})}},
            {}},
        [](const ML::MLFeatureProvider&) { return std::unique_ptr<ML::MLFeatureProvider>(); });
    EXPECT_THROW(OfflineEmbeddingExtractor(OfflineModelDoubles::filterBank(), noWeights,
                                           PLDATransform(plda.model(), {}), config),
                 OfflineDiarizationError);
    EXPECT_TRUE(log.contains(AppLogger::Level::error,
                             "Embedding model missing `weights` multiarray input"));
}

SegmentationChunk window(int index, int frames, std::vector<std::pair<int, int>> speaker0,
                         std::vector<std::pair<int, int>> speaker1, double frameDuration) {
    SegmentationChunk chunk;
    chunk.chunkIndex = index;
    chunk.chunkOffsetSeconds = 2.0 * index;
    chunk.frameDuration = frameDuration;
    chunk.speakerWeights.assign(static_cast<std::size_t>(frames), std::vector<float>(3, 0.0f));
    for (const auto& [first, last] : speaker0)
        for (int f = first; f <= last; ++f)
            chunk.speakerWeights[static_cast<std::size_t>(f)][0] = 1;
    for (const auto& [first, last] : speaker1)
        for (int f = first; f <= last; ++f)
            chunk.speakerWeights[static_cast<std::size_t>(f)][1] = 1;
    return chunk;
}

TEST(OfflineEmbeddingExtractor, MasksFallBackDropAndReuse) {
    const CountingPlda plda;
    const ArrayAudioSampleSource recording(std::vector<float>(16000 * 30, 0.1f));
    const sonarith_test_support::LogCapture log({"OfflineEmbedding"});
    // Speakers 0–59 and 40–99 of 100 frames of 0.017 s: overlap removed leaves 40 frames each,
    // below the 59 of one second, so both fall back to their whole masks.
    {
        const auto stage = extractor(OfflineDiarizerConfig{}, plda);
        OfflineEmbeddingExtractor::EmbeddingRun run(stage, recording);
        run.consume(window(0, 100, {{0, 59}}, {{40, 99}}, 0.017));
        // 15 active frames of 100 is too thin to embed.
        run.consume(window(1, 100, {{0, 14}}, {}, 0.017));
        const auto embeddings = run.finish();
        ASSERT_EQ(embeddings.size(), 2u);
        EXPECT_EQ(embeddings[0].startFrame, 0);
        EXPECT_EQ(embeddings[0].endFrame, 59);
        EXPECT_DOUBLE_EQ(embeddings[0].endTime, 60 * 0.017);
        EXPECT_EQ(embeddings[1].startFrame, 40);
        EXPECT_EQ(embeddings[1].endFrame, 99);
        EXPECT_EQ(embeddings[1].rho128.size(), 128u);
        EXPECT_TRUE(log.contains(AppLogger::Level::debug,
                                 "Embedding masks generated: 2 (meanActiveFrames=60.00, "
                                 "fallbackMasks=2, emptyMasks=4)"));
    }
    // With mask similarity, the same slot's identical mask in the next window of the batch
    // reuses its embedding.
    OfflineDiarizerConfig reuse;
    reuse.embedding.skipStrategy =
        OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.9f);
    auto weights = std::make_shared<std::vector<std::vector<float>>>();
    const auto stage = extractor(reuse, plda, weights);
    OfflineEmbeddingExtractor::EmbeddingRun run(stage, recording);
    const std::size_t warmUp = weights->size();
    run.consume(window(0, 100, {{0, 59}}, {}, 0.017));
    run.consume(window(1, 100, {{0, 59}}, {}, 0.017));
    const auto embeddings = run.finish();
    ASSERT_EQ(embeddings.size(), 2u);
    EXPECT_EQ(weights->size() - warmUp, 1u);
    EXPECT_EQ(embeddings[0].embedding256, embeddings[1].embedding256);
    EXPECT_TRUE(log.contains(AppLogger::Level::debug, ", skipped=1/2"));

    // Offsets past the end of the recording give no window.
    OfflineEmbeddingExtractor::EmbeddingRun beyond(stage, recording);
    beyond.consume(window(20, 100, {{0, 59}}, {}, 0.017));
    EXPECT_TRUE(beyond.finish().empty());
}

}  // namespace offline_embedding_extractor_test
