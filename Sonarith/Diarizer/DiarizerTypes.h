#pragma once

// The values the online diarizer takes and gives, shared with the offline diarizer: its
// configuration, timed speaker segments, results with their optional diagnostics, stage timings,
// chunk embeddings, the audio-validation verdict, and the loaded model pair with its locations.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "TessaronCore/Foundation/UUID.h"

namespace Sonarith {

struct DiarizerConfig {
    float clusteringThreshold = 0.7f;
    float minSpeechDuration = 1.0f;           // seconds
    float minEmbeddingUpdateDuration = 2.0f;  // seconds
    float minSilenceGap = 0.5f;               // seconds; carried, not read by the online diarizer
    int numClusters = -1;                     // carried, not read by the online diarizer
    float minActiveFramesCount = 10.0f;       // sum of a speaker's per-frame activity in a chunk
    bool debugMode = false;
    float chunkDuration = 10.0f;  // seconds, rounded to whole seconds before use
    float chunkOverlap = 0.0f;    // seconds, rounded the same way

    static const DiarizerConfig& defaultConfig();
    bool operator==(const DiarizerConfig&) const = default;
};

struct TimedSpeakerSegment {
    TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                        float endTimeSeconds, float qualityScore);

    TessaronCore::UUID id;  // random, drawn when the segment is made
    std::string speakerId;
    std::vector<float> embedding;  // 256 values
    float startTimeSeconds;        // on the caller's time line
    float endTimeSeconds;
    float qualityScore;

    float durationSeconds() const { return endTimeSeconds - startTimeSeconds; }
    bool operator==(const TimedSpeakerSegment&) const = default;
};

struct PipelineTimings {
    PipelineTimings() = default;
    PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                    double segmentationSeconds, double embeddingExtractionSeconds,
                    double speakerClusteringSeconds, double postProcessingSeconds);

    double modelCompilationSeconds = 0;
    double audioLoadingSeconds = 0;
    double segmentationSeconds = 0;
    double embeddingExtractionSeconds = 0;
    double speakerClusteringSeconds = 0;
    double postProcessingSeconds = 0;
    double totalInferenceSeconds = 0;
    double totalProcessingSeconds = 0;

    // Stage name → percent of the total; empty when the total is not above 0.
    std::map<std::string, double> stagePercentages() const;
    // The stage with the most seconds; the earlier stage wins a tie.
    std::string bottleneckStage() const;

    bool operator==(const PipelineTimings&) const = default;
};

struct ChunkEmbedding {
    std::string speakerId;
    int chunkIndex = 0;
    int speakerIndex = 0;
    double startTimeSeconds = 0;
    double endTimeSeconds = 0;
    std::vector<float> embedding256;
    std::vector<double> rho128;
    bool operator==(const ChunkEmbedding&) const = default;
};

struct DiarizationResult {
    std::vector<TimedSpeakerSegment> segments;
    std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
    std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
    std::optional<PipelineTimings> timings;
    bool operator==(const DiarizationResult&) const = default;
};

struct AudioValidationResult {
    bool isValid = false;
    float durationSeconds = 0;
    std::vector<std::string> issues;
    bool operator==(const AudioValidationResult&) const = default;
};

// The online diarizer's loaded models, shared by reference.
struct DiarizerModels {
    std::shared_ptr<ML::MLModel> segmentationModel;  // "pyannote_segmentation"
    std::shared_ptr<ML::MLModel> embeddingModel;     // "wespeaker_v2"
    double compilationDuration = 0;                  // seconds
};

struct ModelPaths {
    std::filesystem::path segmentationPath;
    std::filesystem::path embeddingPath;
    bool operator==(const ModelPaths&) const = default;
};

// A namespace type with no members of its own.
struct CoreMLDiarizer {
    CoreMLDiarizer() = delete;
};

// Keyed records named after the fields. Decoding throws nlohmann::json::exception for a missing
// key or a value of another type.
void to_json(nlohmann::json& json, const PipelineTimings& timings);
void from_json(const nlohmann::json& json, PipelineTimings& timings);
void to_json(nlohmann::json& json, const ChunkEmbedding& embedding);
void from_json(const nlohmann::json& json, ChunkEmbedding& embedding);

}  // namespace Sonarith
