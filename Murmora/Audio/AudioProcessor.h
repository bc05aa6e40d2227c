#pragma once

// The audio stage's measures over 16 kHz mono samples in −1…1: energies, levels relative to a
// reference, per-frame voice flags, recent voice and speech ranges.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Murmora {

struct AudioEnergy {
    // Root mean square, largest and smallest magnitude.
    float avg = 0;
    float max = 0;
    float min = 0;
    bool operator==(const AudioEnergy&) const = default;
};

// A half-open sample range [first, second).
using SampleRange = std::pair<std::int64_t, std::int64_t>;

class AudioProcessor {
  public:
    virtual ~AudioProcessor() = default;

    static float calculateAverageEnergy(const std::vector<float>& signal);
    static float calculateAverageEnergy(const float* samples, std::size_t count);
    static AudioEnergy calculateEnergy(const std::vector<float>& signal);
    // 0 at the reference level (−60 dBFS when absent), 1 at full scale, clamped to [0, 1].
    static float calculateRelativeEnergy(const std::vector<float>& signal,
                                         std::optional<float> reference);
    // One flag per frame: frame i measures [i × length, min(i × length + length + overlap, n))
    // and is voiced when its RMS is strictly above the threshold.
    static std::vector<bool> calculateVoiceActivityInChunks(const std::vector<float>& signal,
                                                            int chunkCount,
                                                            std::int64_t frameLengthSamples,
                                                            std::int64_t frameOverlapSamples,
                                                            float energyThreshold);
    // Whether the recent levels (one per 0.1 s buffer) hold voice above the threshold.
    static bool isVoiceDetected(const std::vector<float>& relativeEnergy, float nextBufferInSeconds,
                                float silenceThreshold);
    // The voiced ranges found by the default energy detector.
    static std::vector<SampleRange> calculateNonSilentChunks(const std::vector<float>& signal);
};

}  // namespace Murmora
