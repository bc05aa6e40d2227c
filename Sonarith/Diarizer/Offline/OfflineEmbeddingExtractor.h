#pragma once

// Speaker embeddings of the whole-recording diarizer: the filter-bank model turns a window of
// samples into features, the embedding model turns those features, weighted frame by frame with
// one local speaker's mask, into a 256-value embedding. The embedding stage (`EmbeddingRun`)
// takes the segmentation windows one by one, batches the filter-bank and PLDA predictions, and
// gives every usable window-local speaker a timed embedding with its PLDA projection.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Audio/AudioSampleSource.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"
#include "Sonarith/Diarizer/Offline/OfflinePipelineRecords.h"
#include "Sonarith/Diarizer/Offline/PLDATransform.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

class OfflineEmbeddingExtractor {
  public:
    static constexpr const char* fbankInputName = "audio";
    static constexpr const char* fbankOutputName = "fbank_features";
    static constexpr const char* fbankFeatureName = "fbank_features";
    static constexpr const char* weightInputName = "weights";
    static constexpr const char* embeddingOutputName = "embedding";
    static constexpr std::int64_t fallbackWeightFrames = 589;

    // Throws OfflineDiarizationError (processingFailed, also logged) when a model lacks one of
    // the inputs or outputs above.
    OfflineEmbeddingExtractor(std::shared_ptr<const ML::MLModel> fbankModel,
                              std::shared_ptr<const ML::MLModel> embeddingModel,
                              PLDATransform pldaTransform, OfflineDiarizerConfig config);

    const std::vector<std::int64_t>& fbankInputShape() const { return fbankInputShape_; }
    const std::vector<std::int64_t>& weightInputShape() const { return weightInputShape_; }
    std::int64_t audioSampleCount() const { return audioSampleCount_; }
    std::int64_t weightFrameCount() const { return weightFrameCount_; }
    int modelBatchLimit() const { return modelBatchLimit_; }
    const PLDATransform& pldaTransform() const { return pldaTransform_; }
    const OfflineDiarizerConfig& config() const { return config_; }

    // The embedding of the audio from `start` to `end` seconds (at most one window from the
    // start), placed at the start of a window with its frames weighted 1.
    std::vector<float> embedSpan(const AudioSampleSource& source, double start, double end) const;

    ML::MLMultiArray makeAudioInput(const float* samples, std::int64_t count) const;
    ML::MLMultiArray computeFbank(const ML::MLMultiArray& audio) const;
    std::vector<ML::MLMultiArray> computeFbankBatch(
        const std::vector<ML::MLMultiArray>& inputs) const;
    ML::MLMultiArray makeWeightInput(const std::vector<float>& weights) const;
    std::vector<float> computeEmbedding(const ML::MLMultiArray& features,
                                        const ML::MLMultiArray& weights) const;
    void warmUp() const;

    // 0 for an empty first list, unequal lengths or a zero norm.
    static float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);
    static void writeProfilingLog(const std::string& message);

    // One run of the embedding stage over windows handed in order.
    class EmbeddingRun {
      public:
        EmbeddingRun(const OfflineEmbeddingExtractor& extractor, const AudioSampleSource& audio);
        // Throws Async::CancellationError when `isCancelled` says so.
        void consume(const SegmentationChunk& chunk, const CancellationCheck& isCancelled = {});
        // Processes what is still batched and returns every timed embedding in processing order.
        std::vector<TimedEmbedding> finish();

      private:
        struct WindowRecord {
            int chunkIndex;
            double chunkOffsetSeconds;
            double frameDuration;
            std::vector<std::vector<float>> speakerWeights;
        };
        struct Pending {
            TimedEmbedding embedding;  // without rho yet
        };
        struct Cached {
            std::vector<float> mask;
            std::vector<float> embedding;
        };
        using Duration = std::chrono::steady_clock::duration;

        void processFbankBatch();
        void flushPlda();

        const OfflineEmbeddingExtractor& extractor_;
        const AudioSampleSource& audio_;
        std::int64_t sampleCount_;
        std::vector<float> windowBuffer_;
        std::vector<ML::MLMultiArray> fbankInputs_;
        std::vector<WindowRecord> fbankRecords_;
        std::vector<Pending> pldaBatch_;
        std::map<int, Cached> cache_;
        std::vector<TimedEmbedding> results_;
        std::int64_t windows_ = 0, fbankBatches_ = 0, pldaBatches_ = 0, pldaRows_ = 0;
        std::int64_t maskEvaluations_ = 0, validMasks_ = 0, skippedMasks_ = 0;
        std::int64_t fallbackMasks_ = 0, emptyMasks_ = 0;
        double activeFrameSum_ = 0;
        Duration fbankTime_{}, maskTime_{}, resampleTime_{}, embeddingTime_{}, pldaTime_{};
    };

    // The stage over a finished segmentation and samples in memory (the prewarm's form).
    std::vector<TimedEmbedding> extractEmbeddings(const std::vector<float>& samples,
                                                  const SegmentationOutput& segmentation) const;
    // The windows of a finished segmentation, in the order the stage takes them.
    static std::vector<SegmentationChunk> makeChunks(const SegmentationOutput& segmentation,
                                                     double windowDurationSeconds);

  private:
    std::shared_ptr<const ML::MLModel> fbankModel_;
    std::shared_ptr<const ML::MLModel> embeddingModel_;
    PLDATransform pldaTransform_;
    OfflineDiarizerConfig config_;
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;  // shared by copies
    std::vector<std::int64_t> fbankInputShape_;
    std::vector<std::int64_t> weightInputShape_;
    std::int64_t audioSampleCount_ = 1;
    std::int64_t weightFrameCount_ = fallbackWeightFrames;
    int modelBatchLimit_ = 1;
};

}  // namespace Sonarith
