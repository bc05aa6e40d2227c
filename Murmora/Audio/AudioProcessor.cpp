#include "Murmora/Audio/AudioProcessor.h"

#include <algorithm>
#include <cmath>

#include "Murmora/Audio/VoiceActivityDetector.h"

namespace Murmora {

float AudioProcessor::calculateAverageEnergy(const float* samples, std::size_t count) {
    if (count == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

float AudioProcessor::calculateAverageEnergy(const std::vector<float>& signal) {
    return calculateAverageEnergy(signal.data(), signal.size());
}

AudioEnergy AudioProcessor::calculateEnergy(const std::vector<float>& signal) {
    if (signal.empty())
        return {};
    const auto [smallest, largest] = std::minmax_element(
        signal.begin(), signal.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    return {calculateAverageEnergy(signal), std::abs(*largest), std::abs(*smallest)};
}

float AudioProcessor::calculateRelativeEnergy(const std::vector<float>& signal,
                                              std::optional<float> reference) {
    const float level = 20 * std::log10(calculateAverageEnergy(signal));
    const float referenceLevel =
        reference ? 20 * std::log10(std::max(*reference, 0.00000001f)) : -60.0f;
    const float relative = (level - referenceLevel) / (0 - referenceLevel);
    if (relative > 1)
        return 1;
    return relative >= 0 ? relative : 0;
}

std::vector<bool> AudioProcessor::calculateVoiceActivityInChunks(const std::vector<float>& signal,
                                                                 int chunkCount,
                                                                 std::int64_t frameLengthSamples,
                                                                 std::int64_t frameOverlapSamples,
                                                                 float energyThreshold) {
    const auto count = static_cast<std::int64_t>(signal.size());
    std::vector<bool> flags;
    flags.reserve(static_cast<std::size_t>(std::max(chunkCount, 0)));
    for (int i = 0; i < chunkCount; ++i) {
        const std::int64_t start = std::min<std::int64_t>(i * frameLengthSamples, count);
        const std::int64_t end = std::min(start + frameLengthSamples + frameOverlapSamples, count);
        const float energy =
            calculateAverageEnergy(signal.data() + start, static_cast<std::size_t>(end - start));
        flags.push_back(energy > energyThreshold);
    }
    return flags;
}

bool AudioProcessor::isVoiceDetected(const std::vector<float>& relativeEnergy,
                                     float nextBufferInSeconds, float silenceThreshold) {
    const auto k = std::max<std::int64_t>(static_cast<std::int64_t>(nextBufferInSeconds / 0.1f), 0);
    const auto recentCount =
        std::min<std::int64_t>(k, static_cast<std::int64_t>(relativeEnergy.size()));
    const auto recent = relativeEnergy.end() - recentCount;
    const std::int64_t checked =
        std::min(std::max<std::int64_t>(recentCount - 10, 10), recentCount);
    return std::any_of(recent, recent + checked,
                       [&](float level) { return level > silenceThreshold; });
}

std::vector<SampleRange> AudioProcessor::calculateNonSilentChunks(
    const std::vector<float>& signal) {
    return EnergyVAD().calculateActiveChunks(signal);
}

}  // namespace Murmora
