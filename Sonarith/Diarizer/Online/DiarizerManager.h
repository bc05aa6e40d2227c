#pragma once

// The online speaker diarizer: cuts 16 kHz mono samples into chunks, finds who speaks when in each
// with the segmentation model, computes one embedding per chunk-local speaker and matches it
// against a speaker database that lives as long as the diarizer, so identifiers stay stable across
// chunks and calls. Takes no locks: one caller at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonarith/Diarizer/DiarizerTypes.h"
#include "Sonarith/Diarizer/EmbeddingExtractor.h"
#include "Sonarith/Diarizer/Online/SpeakerManager.h"
#include "Sonarith/Diarizer/SegmentationProcessor.h"
#include "Sonarith/Download/ModelStore.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

struct AudioValidation {
    // Samples are taken as 16 kHz.
    static AudioValidationResult validateAudio(std::span<const float> samples);
    static float calculateRMS(std::span<const float> samples);
    static bool validateEmbedding(const std::vector<float>& embedding);
};

struct DiarizerModelLoading {
    DiarizerModelLoading() = delete;

    static const std::set<std::string>& requiredModelNames();
    // All compute units, or the CPU and the neural engine when the environment has "CI".
    static ML::MLModelConfiguration defaultConfiguration();
    // Loads the two compiled bundles; the runtime's load error passes unchanged.
    static DiarizerModels load(
        const std::filesystem::path& localSegmentationModel,
        const std::filesystem::path& localEmbeddingModel,
        std::optional<ML::MLModelConfiguration> configuration = std::nullopt);

    // The "speaker-diarization" folder of the package's models folder. Nothing is created.
    static std::filesystem::path defaultModelsDirectory();
    // Loads the two bundles from `folder`'s parent models folder (the default folder when absent),
    // fetching what is missing from the model registry; a failed first load deletes the
    // repository's cache and tries once more, unless offline or cancelled. Throws
    // DiarizerError::modelDownloadFailed when a bundle is still missing; store and load errors
    // pass unchanged.
    static Async::Task<DiarizerModels> download(
        std::optional<std::filesystem::path> folder = std::nullopt,
        std::optional<ML::MLModelConfiguration> configuration = std::nullopt,
        DownloadProgressHandler progressHandler = {},
        std::optional<DownloadSessionConfiguration> sessionConfiguration = std::nullopt);
    // The same, with an absent folder replaced by the default one first.
    static Async::Task<DiarizerModels> downloadIfNeeded(
        std::optional<std::filesystem::path> folder = std::nullopt,
        std::optional<ML::MLModelConfiguration> configuration = std::nullopt,
        DownloadProgressHandler progressHandler = {},
        std::optional<DownloadSessionConfiguration> sessionConfiguration = std::nullopt);
};

class DiarizerManager {
  public:
    // The audio the segmentation model takes, and the time between its frames.
    static constexpr std::int64_t segmentationChunkSamples = 160000;
    static constexpr double frameStepSeconds = 0.016875;
    static constexpr double longestChunkSeconds = 10;
    // Sample rates outside this range are refused rather than sizing buffers from them.
    static constexpr int maxSampleRate = 384000;

    using ProgressCallback = std::function<void(double fraction)>;

    explicit DiarizerManager(DiarizerConfig config = DiarizerConfig::defaultConfig());

    bool isAvailable() const { return models_.has_value(); }
    void initialize(DiarizerModels models);
    void cleanup();

    // Throws DiarizerError: notInitialized without models; processingFailed for a sample rate out
    // of range, or a chunk whose rounded length is over 10 s, not positive, or not longer than
    // its overlap, all before any work. Errors of the stages pass unchanged.
    DiarizationResult performCompleteDiarization(std::span<const float> samples,
                                                 int sampleRate = 16000, double atTime = 0,
                                                 const ProgressCallback& progressCallback = {});
    std::vector<float> extractSpeakerEmbedding(std::span<const float> clip) const;

    AudioValidationResult validateAudio(std::span<const float> samples) const {
        return AudioValidation::validateAudio(samples);
    }
    bool validateEmbedding(const std::vector<float>& embedding) const {
        return AudioValidation::validateEmbedding(embedding);
    }
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

    const DiarizerConfig& config() const { return config_; }
    const std::optional<DiarizerModels>& models() const { return models_; }
    SpeakerManager speakerManager;

    // The segments of one chunk; public so the frame rules can be checked on their own.
    std::vector<TimedSpeakerSegment> createTimedSegments(
        const std::vector<std::vector<float>>& binarizedSegments,
        const std::vector<std::vector<float>>& embeddings,
        const std::vector<std::string>& speakerIds, const std::vector<float>& speakerActivities,
        double chunkOffset, double frameStep) const;

  private:
    struct ChunkResult {
        std::vector<TimedSpeakerSegment> segments;
        double segmentationSeconds = 0;
        double embeddingSeconds = 0;
        double assignmentSeconds = 0;
    };
    ChunkResult processChunk(std::span<const float> chunk, double chunkOffset,
                             std::vector<float>& paddedChunk, std::size_t chunkSize);

    AppLogger logger_;
    DiarizerConfig config_;
    std::optional<DiarizerModels> models_;
    SegmentationProcessor segmentationProcessor_;
    std::optional<EmbeddingExtractor> embeddingExtractor_;
    ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace Sonarith
