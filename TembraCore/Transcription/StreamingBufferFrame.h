#pragma once

// The values the streaming provider's hop loop rests on: a span of text with its timing, the
// channel's sample buffer anchored on the session clock, and the choice of the next hop.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Transcription/ThermalState.h"

namespace TembraCore {

// One span of transcribed text; the decoder's segments and committed rows both have this shape.
struct StreamSegment {
    double startSeconds = 0;  // session clock
    double endSeconds = 0;    // session clock
    std::string text;
    double avgLogprob = 0;
    std::optional<double> audioDBFS;
    // One per whitespace-separated word of `text`.
    std::optional<std::vector<double>> wordProbabilities;

    std::optional<double> firstWordProbability() const;
    std::optional<double> smallestWordProbability() const;

    bool operator==(const StreamSegment&) const = default;
};

// Seconds from the first sample currently held in the buffer.
struct BufferRelativeSeconds {
    double seconds = 0;

    auto operator<=>(const BufferRelativeSeconds&) const = default;
};

// Samples converted to a count: rounded half away from zero; not-a-number counts as 0 and times
// beyond the 64-bit range saturate, so a stray value can never index outside the buffer.
std::int64_t roundedSampleCount(double seconds, double sampleRate);

class StreamingBufferFrame {
  public:
    static constexpr std::int64_t discontinuityToleranceMs = 250;

    struct Discontinuity {
        // Positive: audio is missing before the chunk; negative: the chunk overlaps.
        std::int64_t gapMs = 0;
        bool operator==(const Discontinuity&) const = default;
    };

    // sampleRate must be above 0.
    explicit StreamingBufferFrame(double sampleRate);

    // Re-anchors the buffer so the chunk's first sample sits at its reported start; the audio
    // already held moves with it as a block. Reports a start mismatch above the tolerance.
    std::optional<Discontinuity> append(const std::vector<float>& chunk, std::int64_t atSessionMs);

    double durationSeconds() const;
    BufferRelativeSeconds relativeSeconds(double sessionSeconds) const;
    // The decoder's clip start for a horizon: empty (from the start) or one offset in seconds.
    std::vector<float> clipTimestamps(BufferRelativeSeconds horizon) const;
    std::int64_t trim(BufferRelativeSeconds through);
    std::int64_t dropSamples(std::int64_t count);
    std::int64_t samplesBeyond(BufferRelativeSeconds time) const;

    double sampleRate() const { return sampleRate_; }
    const std::vector<float>& samples() const { return samples_; }
    double bufferOriginSessionSeconds() const { return bufferOriginSessionSeconds_; }
    bool hasAppended() const { return hasAppended_; }

    bool operator==(const StreamingBufferFrame&) const = default;

  private:
    double sampleRate_;
    std::vector<float> samples_;
    double bufferOriginSessionSeconds_ = 0;
    bool hasAppended_ = false;
};

namespace StreamingDefault {
inline constexpr std::string_view key = "tembra.transcription.streaming";
// A missing or non-Boolean stored value means streaming hops on.
inline bool isEnabled(std::optional<bool> stored) {
    return stored.value_or(true);
}
}  // namespace StreamingDefault

namespace StreamingHopPolicy {
inline constexpr double lagThresholdSeconds = 3.0;
inline constexpr double lagHopCeilingSeconds = 6.0;

double effectiveHopSeconds(ThermalState thermalState, double baseHopSeconds,
                           double ingestLagSeconds);
}  // namespace StreamingHopPolicy

}  // namespace TembraCore
