#include "Sonarith/Diarizer/DiarizerTypes.h"

#include <nlohmann/json.hpp>

namespace Sonarith {

const DiarizerConfig& DiarizerConfig::defaultConfig() {
    static const DiarizerConfig config;
    return config;
}

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding,
                                         float startTimeSeconds, float endTimeSeconds,
                                         float qualityScore)
    : id(TessaronCore::UUID::random()),
      speakerId(std::move(speakerId)),
      embedding(std::move(embedding)),
      startTimeSeconds(startTimeSeconds),
      endTimeSeconds(endTimeSeconds),
      qualityScore(qualityScore) {}

PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                                 double segmentationSeconds, double embeddingExtractionSeconds,
                                 double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilationSeconds(modelCompilationSeconds),
      audioLoadingSeconds(audioLoadingSeconds),
      segmentationSeconds(segmentationSeconds),
      embeddingExtractionSeconds(embeddingExtractionSeconds),
      speakerClusteringSeconds(speakerClusteringSeconds),
      postProcessingSeconds(postProcessingSeconds),
      totalInferenceSeconds(segmentationSeconds + embeddingExtractionSeconds +
                            speakerClusteringSeconds),
      totalProcessingSeconds(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds +
                             embeddingExtractionSeconds + speakerClusteringSeconds +
                             postProcessingSeconds) {}

namespace diarizer_types_detail {

std::vector<std::pair<std::string, double>> stages(const PipelineTimings& t) {
    return {{"Model Compilation", t.modelCompilationSeconds},
            {"Audio Loading", t.audioLoadingSeconds},
            {"Segmentation", t.segmentationSeconds},
            {"Embedding Extraction", t.embeddingExtractionSeconds},
            {"Speaker Clustering", t.speakerClusteringSeconds},
            {"Post Processing", t.postProcessingSeconds}};
}

}  // namespace diarizer_types_detail

std::map<std::string, double> PipelineTimings::stagePercentages() const {
    std::map<std::string, double> percentages;
    if (!(totalProcessingSeconds > 0))
        return percentages;
    for (const auto& [name, seconds] : diarizer_types_detail::stages(*this))
        percentages[name] = seconds / totalProcessingSeconds * 100.0;
    return percentages;
}

std::string PipelineTimings::bottleneckStage() const {
    const auto all = diarizer_types_detail::stages(*this);
    auto best = all.front();
    for (const auto& stage : all) {
        if (stage.second > best.second)
            best = stage;
    }
    return best.first;
}

void to_json(nlohmann::json& json, const PipelineTimings& t) {
    json = {{"modelCompilationSeconds", t.modelCompilationSeconds},
            {"audioLoadingSeconds", t.audioLoadingSeconds},
            {"segmentationSeconds", t.segmentationSeconds},
            {"embeddingExtractionSeconds", t.embeddingExtractionSeconds},
            {"speakerClusteringSeconds", t.speakerClusteringSeconds},
            {"postProcessingSeconds", t.postProcessingSeconds},
            {"totalInferenceSeconds", t.totalInferenceSeconds},
            {"totalProcessingSeconds", t.totalProcessingSeconds}};
}

void from_json(const nlohmann::json& json, PipelineTimings& t) {
    json.at("modelCompilationSeconds").get_to(t.modelCompilationSeconds);
    json.at("audioLoadingSeconds").get_to(t.audioLoadingSeconds);
    json.at("segmentationSeconds").get_to(t.segmentationSeconds);
    json.at("embeddingExtractionSeconds").get_to(t.embeddingExtractionSeconds);
    json.at("speakerClusteringSeconds").get_to(t.speakerClusteringSeconds);
    json.at("postProcessingSeconds").get_to(t.postProcessingSeconds);
    json.at("totalInferenceSeconds").get_to(t.totalInferenceSeconds);
    json.at("totalProcessingSeconds").get_to(t.totalProcessingSeconds);
}

void to_json(nlohmann::json& json, const ChunkEmbedding& e) {
    json = {{"speakerId", e.speakerId},
            {"chunkIndex", e.chunkIndex},
            {"speakerIndex", e.speakerIndex},
            {"startTimeSeconds", e.startTimeSeconds},
            {"endTimeSeconds", e.endTimeSeconds},
            {"embedding256", e.embedding256},
            {"rho128", e.rho128}};
}

void from_json(const nlohmann::json& json, ChunkEmbedding& e) {
    json.at("speakerId").get_to(e.speakerId);
    json.at("chunkIndex").get_to(e.chunkIndex);
    json.at("speakerIndex").get_to(e.speakerIndex);
    json.at("startTimeSeconds").get_to(e.startTimeSeconds);
    json.at("endTimeSeconds").get_to(e.endTimeSeconds);
    json.at("embedding256").get_to(e.embedding256);
    json.at("rho128").get_to(e.rho128);
}

}  // namespace Sonarith
