#pragma once

// Writes a Whisper checkpoint in the public layout with random weights, for tests and benchmarks:
// no real weights can be fetched on our machines, and the runtime must be exercised at real sizes.

#include <cstdint>
#include <string>

namespace ML {

struct WhisperCheckpointDimensions {
    std::int64_t dModel = 64;
    std::int64_t encoderLayers = 2;
    std::int64_t encoderHeads = 2;
    std::int64_t decoderLayers = 2;
    std::int64_t decoderHeads = 2;
    std::int64_t ffnDim = 256;
    std::int64_t numMelBins = 80;
    std::int64_t vocabSize = 600;
    std::int64_t maxSourcePositions = 1500;
    std::int64_t maxTargetPositions = 448;
    bool operator==(const WhisperCheckpointDimensions&) const = default;

    // The published sizes of the two smallest multilingual models.
    static WhisperCheckpointDimensions tiny();
    static WhisperCheckpointDimensions base();
};

class WhisperCheckpointGenerator {
  public:
    // Writes "config.json", "generation_config.json" (alignment heads and suppress lists) and
    // "model.safetensors" into `folder` (created when missing). The same seed gives the same
    // weights.
    static void generate(const std::string& folder, const WhisperCheckpointDimensions& dimensions,
                         std::uint64_t seed = 1, bool float16 = false);
};

}  // namespace ML
