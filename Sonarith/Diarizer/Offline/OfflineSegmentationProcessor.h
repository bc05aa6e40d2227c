#pragma once

// The whole-recording diarizer's first stage: slides a window over the recording, runs the
// powerset segmentation model on batches of up to 32 windows and decodes every frame into
// normalised class log-probabilities and hard activity of three local speakers. Each window goes
// to the chunk handler as soon as it is decoded, so the embedding stage can start at once. Also
// holds the linear frame resampling the embedding stage fits masks with.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Audio/AudioSampleSource.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"
#include "Sonarith/Diarizer/Offline/OfflinePipelineRecords.h"
#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

struct FrameResamplingPlan {
    std::vector<int> lowerIndices;
    std::vector<int> upperIndices;
    std::vector<float> lowerWeights;
    std::vector<float> upperWeights;
    int maxSourceIndex = 0;
    int targetCount = 0;
};

// Writes "[Profiling] " + text + a line feed to standard error; a failed write is logged as a
// warning under `logger`.
void writeProfilingLine(const std::string& text, const AppLogger& logger);

class OfflineSegmentationProcessor {
  public:
    static constexpr int maxBatchWindows = 32;
    static constexpr int localSpeakers = 3;

    // Called once per window in window order; returning true stops the calls (not the run).
    using ChunkHandler = std::function<bool(const SegmentationChunk&)>;

    OfflineSegmentationProcessor();

    // Throws OfflineDiarizationError (noSpeechDetected for an empty source, processingFailed for
    // an unusable model output); model and buffer errors pass unchanged; `isCancelled` is polled
    // before each batch and prediction and throws Async::CancellationError.
    SegmentationOutput process(const AudioSampleSource& audioSource, const ML::MLModel& model,
                               const OfflineDiarizerConfig::Segmentation& config,
                               const ChunkHandler& chunkHandler = {},
                               const CancellationCheck& isCancelled = {});

    // Both counts at least 1 (smaller ones are taken as 1).
    static FrameResamplingPlan makeFrameResamplingPlan(int sourceCount, int targetCount);
    // `weights` must be longer than the plan's maxSourceIndex; empty input gives empty output.
    static std::vector<float> resampleFrameWeights(const std::vector<float>& weights,
                                                   const FrameResamplingPlan& plan);

    // Row i lists the local speakers powerset class i marks active.
    static const std::vector<std::vector<int>>& powerset();

  private:
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace Sonarith
