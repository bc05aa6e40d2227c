#include "TembraCore/Audio/RMSLevelMeter.h"

#include <cmath>

namespace TembraCore {

namespace {

float clampUnit(float value) {
    if (!(value >= 0))
        return 0;
    return value > 1 ? 1 : value;
}

// Mean square in 32-bit floats; none when it is not above 0 (this includes not a number).
std::optional<float> meanSquare(std::span<const float> samples) {
    if (samples.empty())
        return std::nullopt;
    float sum = 0;
    for (float sample : samples)
        sum += sample * sample;
    const float mean = sum / static_cast<float>(samples.size());
    if (!(mean > 0))
        return std::nullopt;
    return mean;
}

}  // namespace

RMSLevelMeter::RMSLevelMeter(float floorDB, float attack, float release)
    : floorDB_(floorDB), attack_(clampUnit(attack)), release_(clampUnit(release)) {}

std::optional<float> RMSLevelMeter::dBFS(std::span<const float> samples) {
    const auto mean = meanSquare(samples);
    if (!mean)
        return std::nullopt;
    return 20.0f * std::log10(std::sqrt(*mean));
}

float RMSLevelMeter::normalizedLevel(std::span<const float> samples, float floorDB) {
    const auto level = dBFS(samples);
    if (!level || *level <= floorDB)
        return 0;
    if (*level >= 0)
        return 1;
    return (*level - floorDB) / (0 - floorDB);
}

float RMSLevelMeter::update(std::span<const float> samples) {
    const float target = normalizedLevel(samples, floorDB_);
    const float factor = level_ < target ? attack_ : release_;
    level_ = clampUnit(level_ + (target - level_) * factor);
    return level_;
}

}  // namespace TembraCore
