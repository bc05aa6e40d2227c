#pragma once

// Turns one chunk of audio and the per-speaker activity masks of its segmentation into one
// 256-value speaker embedding per mask, with the speaker-embedding model. A short chunk's samples
// are repeated to fill the model's 10-second window, and each mask's frames that the real samples
// cover are repeated the same way, so mask and audio stay aligned.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace Sonarith {

class EmbeddingExtractor {
  public:
    static constexpr std::int64_t windowSamples = 160000;  // 10 s at 16 kHz
    static constexpr std::int64_t batchRows = 3;
    static constexpr std::size_t embeddingSize = 256;

    explicit EmbeddingExtractor(std::shared_ptr<ML::MLModel> wespeakerModel);

    // One vector per mask, in order; a mask whose values sum below `minActivityThreshold` gets 256
    // zeros without a prediction. Masks are F frames long, F taken from the first; a shorter one
    // counts as padded with zeros, a longer one is cut to F. Throws DiarizerError
    // (memoryAllocationFailed, embeddingExtractionFailed for an "embedding" of fewer than 256
    // values) or the model's own error.
    std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio,
                                                  const std::vector<std::vector<float>>& masks,
                                                  float minActivityThreshold) const;

  private:
    std::shared_ptr<ML::MLModel> wespeakerModel_;
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace Sonarith
