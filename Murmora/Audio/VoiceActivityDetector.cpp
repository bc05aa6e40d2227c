#include "Murmora/Audio/VoiceActivityDetector.h"

#include <cmath>
#include <stdexcept>

namespace Murmora {

VoiceActivityDetector::VoiceActivityDetector(int sampleRate, std::int64_t frameLengthSamples,
                                             std::int64_t frameOverlapSamples)
    : sampleRate_(sampleRate),
      frameLengthSamples_(frameLengthSamples),
      frameOverlapSamples_(frameOverlapSamples) {}

std::vector<bool> VoiceActivityDetector::voiceActivity(const std::vector<float>&) const {
    throw std::logic_error("`voiceActivity` must be implemented by subclass");
}

std::vector<SampleRange> VoiceActivityDetector::calculateActiveChunks(
    const std::vector<float>& samples) const {
    const std::vector<bool> flags = voiceActivity(samples);
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<SampleRange> ranges;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i])
            continue;
        const std::int64_t start = static_cast<std::int64_t>(i) * frameLengthSamples_;
        const std::int64_t end = std::min(start + frameLengthSamples_, count);
        if (i == 0 || !flags[i - 1])
            ranges.emplace_back(start, end);
        else
            ranges.back().second = end;
    }
    return ranges;
}

std::int64_t VoiceActivityDetector::voiceActivityIndexToAudioSampleIndex(std::int64_t index) const {
    return index * frameLengthSamples_;
}

float VoiceActivityDetector::voiceActivityIndexToSeconds(std::int64_t index) const {
    return static_cast<float>(index * frameLengthSamples_) / static_cast<float>(sampleRate_);
}

std::optional<std::pair<std::int64_t, std::int64_t>> VoiceActivityDetector::findLongestSilence(
    const std::vector<bool>& flags) const {
    std::optional<std::pair<std::int64_t, std::int64_t>> longest;
    const auto count = static_cast<std::int64_t>(flags.size());
    std::int64_t index = 0;
    while (index < count) {
        if (flags[index]) {
            ++index;
            continue;
        }
        const std::int64_t start = index;
        while (index < count && !flags[index])
            ++index;
        if (!longest || index - start > longest->second - longest->first)
            longest = std::pair{start, index};
    }
    return longest;
}

EnergyVAD::EnergyVAD(int sampleRate, std::int64_t frameLengthSamples,
                     std::int64_t frameOverlapSamples, float energyThreshold)
    : VoiceActivityDetector(sampleRate, frameLengthSamples, frameOverlapSamples),
      energyThreshold_(energyThreshold) {
    if (frameLengthSamples <= 0)
        throw std::invalid_argument("frame length must be positive");
}

EnergyVAD EnergyVAD::withFrameSeconds(int sampleRate, float frameLength, float frameOverlap,
                                      float energyThreshold) {
    const float rate = static_cast<float>(sampleRate);
    return EnergyVAD(sampleRate, static_cast<std::int64_t>(frameLength * rate),
                     static_cast<std::int64_t>(frameOverlap * rate), energyThreshold);
}

std::vector<bool> EnergyVAD::voiceActivity(const std::vector<float>& samples) const {
    const auto frames = static_cast<int>(
        std::ceil(static_cast<double>(samples.size()) / static_cast<double>(frameLengthSamples())));
    return AudioProcessor::calculateVoiceActivityInChunks(samples, frames, frameLengthSamples(),
                                                          frameOverlapSamples(), energyThreshold_);
}

}  // namespace Murmora
