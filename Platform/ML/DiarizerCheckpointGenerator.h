#pragma once

// Writes speaker-diarization checkpoints in their public layouts ("config.json" and
// "model.safetensors") with random weights, for tests and benchmarks: no real weights can be had
// on our machines, and the runtime must be exercised at the real sizes too. The same seed gives
// the same weights.

#include <array>
#include <cstdint>
#include <string>

namespace ML {

struct SegmentationCheckpointDimensions {
    std::int64_t sincFilters = 80;
    std::int64_t convChannels = 60;
    std::int64_t lstmHidden = 128;
    std::int64_t lstmLayers = 4;
    std::int64_t linearHidden = 128;
    std::int64_t linearLayers = 2;
    std::int64_t classes = 7;
    bool operator==(const SegmentationCheckpointDimensions&) const = default;

    static SegmentationCheckpointDimensions tiny();
    static SegmentationCheckpointDimensions real() { return {}; }
};

struct EmbeddingCheckpointDimensions {
    std::int64_t melBins = 80;
    std::int64_t channels = 32;
    std::array<std::int64_t, 4> blocks{3, 4, 6, 3};
    std::int64_t embeddingSize = 256;
    bool operator==(const EmbeddingCheckpointDimensions&) const = default;

    static EmbeddingCheckpointDimensions tiny();
    static EmbeddingCheckpointDimensions real() { return {}; }
};

class DiarizerCheckpointGenerator {
  public:
    static void generateSegmentation(const std::string& folder,
                                     const SegmentationCheckpointDimensions& dimensions,
                                     std::uint64_t seed = 1);
    static void generateEmbedding(const std::string& folder,
                                  const EmbeddingCheckpointDimensions& dimensions,
                                  std::uint64_t seed = 1);
    // The PLDA arrays at their published sizes: 256-value embeddings, 128-value rho.
    static void generatePlda(const std::string& folder, std::uint64_t seed = 1);
};

}  // namespace ML
