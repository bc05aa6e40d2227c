#pragma once

// Diarizes a whole recording: validates the settings, makes sure the model set is loaded and
// prewarmed, runs segmentation and embedding extraction as two concurrent tasks joined by an
// unbounded channel of windows, clusters the finite embeddings (centroid linkage, then VBx under
// the speaker-count bounds), reconstructs "S1", "S2", … segments and can export the embeddings.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Sonarith/Audio/AudioSampleSource.h"
#include "Sonarith/Diarizer/DiarizerTypes.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerModels.h"
#include "Sonarith/Diarizer/Offline/OfflinePipelineRecords.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

// A finished diarization, and the reason the embeddings export failed when it did: a failed
// export does not throw the diarization away.
struct OfflineDiarizationRun {
    DiarizationResult result;
    std::optional<std::string> exportFailure;
};

class OfflineDiarizerManager {
  public:
    // (windows done, expected window count); called on the segmentation task in window order.
    using Progress = std::function<void(int done, int expected)>;

    explicit OfflineDiarizerManager(OfflineDiarizerConfig config);

    const OfflineDiarizerConfig& config() const { return config_; }
    const std::optional<OfflineDiarizerModels>& models() const { return models_; }

    // Installs a model set as it is; nothing is prewarmed or checked.
    void initialize(OfflineDiarizerModels models);

    // Loads (and prewarms) the model set unless one is present and no reload is forced; a failed
    // load is retried once after removing the repository folder, except when it was cancelled.
    // Blocking: for a thread of its own.
    void prepareModels(
        const std::optional<std::filesystem::path>& directory = std::nullopt,
        std::optional<ML::MLModelConfiguration> configuration = std::nullopt,
        bool forceRedownload = false, const CancellationCheck& isCancelled = {},
        const std::optional<DownloadSessionConfiguration>& sessionConfiguration = std::nullopt);

    // Throws the configuration's, the models' or a stage's error; OfflineDiarizationError
    // (noSpeechDetected) when no finite embedding came out.
    Async::Task<OfflineDiarizationRun> process(std::shared_ptr<const AudioSampleSource> audioSource,
                                               Progress progress = {},
                                               double audioLoadingSeconds = 0);
    Async::Task<OfflineDiarizationRun> process(std::vector<float> audio, Progress progress = {});
    // The file mixed to mono at the configured rate into a mapped scratch file first.
    Async::Task<OfflineDiarizationRun> process(std::filesystem::path audioFile,
                                               Progress progress = {});

    // The clustering assembly's steps, open for their own tests.
    static std::vector<std::size_t> validEmbeddingIndices(
        const std::vector<TimedEmbedding>& embeddings);
    // Non-finite vectors get −1; no centroids give everyone 0.
    static std::vector<int> assignToNearestCentroid(
        const std::vector<std::vector<double>>& vectors,
        const std::vector<std::vector<double>>& centroids);
    static std::vector<std::vector<int>> chunkAssignments(
        const SegmentationOutput& segmentation, const std::vector<TimedEmbedding>& embeddings,
        const std::vector<int>& assignments, int centroidCount);
    // One JSON array of the embeddings with their clusters, written to a sibling temporary file
    // and renamed over `path`. Throws OfflineDiarizationError (exportFailed) for a non-finite
    // value or a failed write.
    static void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                 const std::vector<int>& assignments,
                                 const std::filesystem::path& path);

  private:
    struct Clustering {
        std::vector<std::vector<double>> centroids;
        std::vector<int> assignments;  // per timed embedding; −1 for a non-finite one
        std::vector<std::vector<int>> chunkAssignments;
    };
    Clustering cluster(const SegmentationOutput& segmentation,
                       const std::vector<TimedEmbedding>& embeddings) const;
    void prewarm(const OfflineDiarizerModels& models) const;

    AppLogger logger_;
    OfflineDiarizerConfig config_;
    std::optional<OfflineDiarizerModels> models_;
};

}  // namespace Sonarith
