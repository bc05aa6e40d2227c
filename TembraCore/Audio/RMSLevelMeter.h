#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace TembraCore {

// The one definition of a chunk's loudness (dBFS of its RMS) and of the 0…1 level shown to the
// user, smoothed with separate rise (attack) and fall (release) factors. All in 32-bit floats.
class RMSLevelMeter {
  public:
    // attack and release are clamped into 0…1 (not a number becomes 0).
    RMSLevelMeter(float floorDB, float attack, float release);

    // Moves the level toward the chunk's normalised level and answers it.
    float update(std::span<const float> samples);

    float level() const { return level_; }
    float floorDB() const { return floorDB_; }
    float attack() const { return attack_; }
    float release() const { return release_; }

    // None for no samples or a mean square that is not above 0.
    static std::optional<float> dBFS(std::span<const float> samples);
    // 0 at or below the floor, 1 at 0 dBFS or more, linear in dB between.
    static float normalizedLevel(std::span<const float> samples, float floorDB);

    bool operator==(const RMSLevelMeter&) const = default;

  private:
    float level_ = 0;
    float floorDB_;
    float attack_;
    float release_;
};

// The per-device switch for echo cancellation. A missing value (or one that is not a Boolean)
// counts as on.
namespace AECDefault {
inline constexpr std::string_view key = "tembra.transcription.aec";
inline bool resolve(std::optional<bool> stored, bool fallback) {
    return stored.value_or(fallback);
}
}  // namespace AECDefault

}  // namespace TembraCore
