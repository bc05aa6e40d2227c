#pragma once

// Loudness of stretches of a sample buffer, and the per-segment facts of one decode.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "TembraCore/Transcription/StreamingBufferFrame.h"
#include "TembraCore/Transcription/TranscriptWord.h"

namespace TembraCore {

// Levels are dBFS of the RMS (full scale 1.0), computed in single precision like the capture
// level meter; a silent block is minus infinity, an empty one has no level. Times are seconds from
// the first sample; a time whose sample index is not finite or beyond 64 bits has no level.
namespace SegmentAudibility {
inline constexpr double audibilityFloor = -50.0;

// Absent and not-a-number levels count as audible.
bool isAudible(std::optional<double> levelDBFS);
std::optional<double> level(std::span<const float> samples, double sampleRate, double startSeconds,
                            double endSeconds);
// The three window scans cut the buffer into consecutive windows from 0 (the last may be
// shorter). They have no answer for an empty buffer, a rate or window not above 0, or a window
// shorter than one sample.
std::optional<double> loudestWindowLevel(std::span<const float> samples, double sampleRate,
                                         double windowSeconds);
std::optional<double> firstAudibleStart(std::span<const float> samples, double sampleRate,
                                        double windowSeconds);
std::optional<double> lastAudibleEnd(std::span<const float> samples, double sampleRate,
                                     double windowSeconds);
}  // namespace SegmentAudibility

struct SegmentEvidence {
    std::int64_t index = 0;
    double startSeconds = 0;  // session clock
    double endSeconds = 0;    // session clock
    std::int64_t words = 0;
    std::optional<double> firstWordProbability;
    std::optional<double> minWordProbability;
    bool isNew = false;      // starts at or after the new-audio boundary
    bool mapMissed = false;  // has word probabilities, yet one of its words has none

    struct Summary {
        std::optional<double> newFirstMin;
        std::optional<double> newWordMin;
        std::int64_t mapMisses = 0;
        bool operator==(const Summary&) const = default;
    };

    static std::vector<SegmentEvidence> evidence(const std::vector<StreamSegment>& segments,
                                                 const std::vector<TranscriptWord>& words,
                                                 double newAudioBoundarySeconds);
    static Summary summary(const std::vector<SegmentEvidence>& evidence);

    bool operator==(const SegmentEvidence&) const = default;
};

}  // namespace TembraCore
