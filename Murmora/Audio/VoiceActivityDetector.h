#pragma once

// Frame-by-frame speech detection over 16 kHz samples, and what is built on the flags: voiced
// sample ranges and the longest pause. EnergyVAD decides by each frame's RMS energy.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Murmora/Audio/AudioProcessor.h"

namespace Murmora {

class VoiceActivityDetector {
  public:
    VoiceActivityDetector(int sampleRate, std::int64_t frameLengthSamples,
                          std::int64_t frameOverlapSamples);
    virtual ~VoiceActivityDetector() = default;

    int sampleRate() const { return sampleRate_; }
    std::int64_t frameLengthSamples() const { return frameLengthSamples_; }
    std::int64_t frameOverlapSamples() const { return frameOverlapSamples_; }

    // One flag per frame, true where speech is found. Throws std::logic_error
    // "`voiceActivity` must be implemented by subclass" on the base class.
    virtual std::vector<bool> voiceActivity(const std::vector<float>& samples) const;
    // Consecutive voiced frames joined into half-open sample ranges.
    virtual std::vector<SampleRange> calculateActiveChunks(const std::vector<float>& samples) const;
    virtual std::int64_t voiceActivityIndexToAudioSampleIndex(std::int64_t index) const;
    virtual float voiceActivityIndexToSeconds(std::int64_t index) const;
    // The first of the longest runs of silent frames as [start, end) frame indices; absent when
    // no frame is silent.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> findLongestSilence(
        const std::vector<bool>& flags) const;

  private:
    int sampleRate_;
    std::int64_t frameLengthSamples_;
    std::int64_t frameOverlapSamples_;
};

class EnergyVAD : public VoiceActivityDetector {
  public:
    // The engine's default detector: 0.1 s frames at 16 kHz, no overlap, threshold 0.02.
    EnergyVAD(int sampleRate = 16000, std::int64_t frameLengthSamples = 1600,
              std::int64_t frameOverlapSamples = 0, float energyThreshold = 0.02f);
    // Frame length and overlap in seconds, truncated to whole samples.
    static EnergyVAD withFrameSeconds(int sampleRate, float frameLength, float frameOverlap,
                                      float energyThreshold);

    float energyThreshold() const { return energyThreshold_; }

    std::vector<bool> voiceActivity(const std::vector<float>& samples) const override;

  private:
    float energyThreshold_;
};

}  // namespace Murmora
