#pragma once

// Cuts the system channel's audio into the diarizer's fixed analysis windows, and picks the voice
// of a time range from the diarizer's turns. Plain values; the diarization session serialises
// access.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore {

struct DiarizationTuning {
    std::int64_t analysisWindowSeconds = 10;
    float assignMaxDistance = 0.76f;  // largest embedding distance to join a known speaker
    float updateMaxDistance = 0.56f;  // largest distance that also updates its embedding
    float minSegmentSeconds = 1.0f;   // also the least audio a final partial window must hold
    float minEmbeddingUpdateSeconds = 2.0f;
    float minActiveFrames = 10.0f;

    DiarizationTuning() = default;
    DiarizationTuning(std::int64_t analysisWindowSeconds, float assignMaxDistance,
                      float updateMaxDistance, float minSegmentSeconds,
                      float minEmbeddingUpdateSeconds, float minActiveFrames);
    static DiarizationTuning standard() { return {}; }

    std::int64_t analysisWindowSamples() const;  // at 16 kHz
    std::int64_t minSegmentSamples() const;      // at 16 kHz, rounded up
    bool isValid() const;

    bool operator==(const DiarizationTuning&) const = default;
};

struct DiarizedTurn {
    std::string subSpeakerId;
    std::int64_t startMs = 0;  // on the capture clock's millisecond timeline
    std::int64_t endMs = 0;

    bool operator==(const DiarizedTurn&) const = default;
};

class DiarizationWindowBuffer {
  public:
    struct Window {
        std::vector<float> samples;
        std::int64_t startMs = 0;  // time of the first sample
        bool operator==(const Window&) const = default;
    };

    // A chunk may start this much later than the buffered audio ends and still count as its
    // continuation (the streaming buffer's tolerance).
    static constexpr std::int64_t gapToleranceMs = 250;

    // Both sizes above 0. A partial window closed by a long gap is kept only when it holds at
    // least `partialWindowMinimumSamples` (the rule `drain` applies at the end); by default one
    // second, the standard tuning's shortest segment.
    DiarizationWindowBuffer(std::int64_t windowSamples, std::int64_t sampleRate);
    DiarizationWindowBuffer(std::int64_t windowSamples, std::int64_t sampleRate,
                            std::int64_t partialWindowMinimumSamples);

    // Complete windows, oldest first. A chunk that starts more than the tolerance after the
    // buffered audio ends does not continue it: a gap shorter than a window is filled with
    // silence, a longer one closes the buffered part and starts afresh at the chunk's time, so
    // window starts keep matching the real times of their audio when frames were dropped.
    std::vector<Window> append(const std::vector<float>& chunk, std::int64_t startMs);
    std::optional<Window> drain(std::int64_t minimumSamples);

    std::int64_t windowSamples() const { return windowSamples_; }
    std::int64_t sampleRate() const { return sampleRate_; }
    const std::vector<float>& buffer() const { return buffer_; }
    std::optional<std::int64_t> bufferStartMs() const { return bufferStartMs_; }
    // Gaps filled with silence and gaps that started a fresh window, since creation.
    std::int64_t filledGapCount() const { return filledGapCount_; }
    std::int64_t restartedGapCount() const { return restartedGapCount_; }

  private:
    std::int64_t windowMs() const;
    std::int64_t bufferedMs() const;
    void cutWindows(std::vector<Window>& out);
    std::optional<Window> takePartial(std::int64_t minimumSamples);

    std::int64_t windowSamples_;
    std::int64_t sampleRate_;
    std::int64_t partialWindowMinimumSamples_;
    std::vector<float> buffer_;
    std::optional<std::int64_t> bufferStartMs_;
    std::int64_t filledGapCount_ = 0;
    std::int64_t restartedGapCount_ = 0;
};

namespace DiarizationTurnAligner {
// The voice covering most of the range; ties go to the earlier start, then the smaller label.
std::optional<std::string> dominantSubSpeakerId(std::int64_t startMs, std::int64_t endMs,
                                                const std::vector<DiarizedTurn>& turns);
// The voice heard last within the range; ties go to the earlier start, then the smaller label.
std::optional<std::string> latestSubSpeakerId(std::int64_t startMs, std::int64_t endMs,
                                              const std::vector<DiarizedTurn>& turns);
}  // namespace DiarizationTurnAligner

}  // namespace TembraCore
