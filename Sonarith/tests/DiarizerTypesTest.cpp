#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/Diarizer/DiarizerTypes.h"

namespace diarizer_types_test {

using namespace Sonarith;

TEST(DiarizerTypes, TimingsAddUpTheirStagesAndNameTheSlowest) {
    const PipelineTimings timings(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(timings.totalInferenceSeconds, 12);
    EXPECT_EQ(timings.totalProcessingSeconds, 21);
    EXPECT_EQ(timings.bottleneckStage(), "Post Processing");
    EXPECT_DOUBLE_EQ(timings.stagePercentages().at("Segmentation"), 3.0 / 21.0 * 100.0);
    EXPECT_EQ(timings.stagePercentages().size(), 6u);

    const PipelineTimings idle(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(idle.stagePercentages().empty());
    EXPECT_EQ(idle.bottleneckStage(), "Model Compilation");
    // On a tie the earlier stage stays.
    EXPECT_EQ(PipelineTimings(0, 0, 2, 2, 1, 0).bottleneckStage(), "Segmentation");

    const nlohmann::json encoded = timings;
    EXPECT_EQ(encoded.size(), 8u);
    EXPECT_EQ(encoded.get<PipelineTimings>(), timings);
}

TEST(DiarizerTypes, ChunkEmbeddingsRoundTripUnderTheirFieldNames) {
    const ChunkEmbedding embedding{
        "S2", 4, 1, 40.0, 50.0, std::vector<float>(256, 0.25f), std::vector<double>(128, -1.5)};
    const nlohmann::json encoded = embedding;
    std::vector<std::string> keys;
    for (const auto& item : encoded.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"chunkIndex", "embedding256", "endTimeSeconds", "rho128",
                                        "speakerId", "speakerIndex", "startTimeSeconds"}));
    EXPECT_EQ(encoded.get<ChunkEmbedding>(), embedding);
    auto incomplete = encoded;
    incomplete.erase("rho128");
    EXPECT_THROW(incomplete.get<ChunkEmbedding>(), nlohmann::json::exception);
}

TEST(DiarizerTypes, DefaultsSegmentsAndErrorDescriptions) {
    const auto& config = DiarizerConfig::defaultConfig();
    EXPECT_EQ(config.chunkDuration, 10.0f);
    EXPECT_EQ(config.chunkOverlap, 0.0f);
    EXPECT_EQ(config.clusteringThreshold, 0.7f);
    EXPECT_EQ(config.minActiveFramesCount, 10.0f);

    const TimedSpeakerSegment a("1", std::vector<float>(256), 1.5f, 4.0f, 0.8f);
    const TimedSpeakerSegment b("1", std::vector<float>(256), 1.5f, 4.0f, 0.8f);
    EXPECT_NE(a.id, b.id);
    EXPECT_FLOAT_EQ(a.durationSeconds(), 2.5f);

    const std::pair<DiarizerError, const char*> cases[] = {
        {DiarizerError::processingFailed("x"), "Processing failed: x"},
        {DiarizerError::notInitialized(),
         "Diarization system not initialized. Call initialize() first."},
        {DiarizerError::modelDownloadFailed(), "Failed to download required models."},
        {DiarizerError::modelCompilationFailed(), "Failed to compile CoreML models."},
        {DiarizerError::embeddingExtractionFailed(),
         "Failed to extract speaker embedding from audio."},
        {DiarizerError::invalidAudioData(), "Invalid audio data provided."},
        {DiarizerError::memoryAllocationFailed(), "Failed to allocate ANE-aligned memory."},
        {DiarizerError::invalidArrayBounds(), "Array bounds exceeded for zero-copy view."},
    };
    for (const auto& [error, description] : cases)
        EXPECT_EQ(error.errorDescription(), description);
    EXPECT_EQ(DiarizerError::processingFailed("x").message(), "x");
}

}  // namespace diarizer_types_test
