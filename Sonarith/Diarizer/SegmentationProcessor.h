#pragma once

// Runs the speaker-segmentation model on one chunk and decodes its powerset output into per-frame
// activity of three chunk-local speakers (0 or 1 each; at most two at once).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

class SegmentationProcessor {
  public:
    // Batch → frame → speaker.
    using Activity = std::vector<std::vector<std::vector<float>>>;

    // The speakers each of the seven classes switches on.
    static const std::array<std::vector<int>, 7>& powersetMapping();

    SegmentationProcessor();

    // Pads or cuts the chunk to `chunkSize` samples, runs the model and decodes its "segments".
    // Throws DiarizerError (memoryAllocationFailed, processingFailed) or the model's own error.
    Activity getSegments(std::span<const float> audioChunk, const ML::MLModel& segmentationModel,
                         std::int64_t chunkSize) const;

    // Batch 0's class scores, frame by frame. Throws processingFailed for an output of fewer
    // than three dimensions, more than seven classes, or fewer values than its shape names.
    Activity readSegmentationOutput(const ML::MLMultiArray& output) const;
    // Each frame's best class (the lowest on a tie) as speaker activity.
    Activity powersetConversion(const Activity& scores) const;

    const AppLogger& logger() const { return logger_; }

  private:
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace Sonarith
