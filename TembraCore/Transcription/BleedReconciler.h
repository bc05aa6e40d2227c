#pragma once

// Drops microphone rows that only repeat what the system channel said: the far side reaches the
// microphone through the loudspeakers and is transcribed twice. Owned and serialised by the
// transcription manager.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

struct BleedDrop {
    Speaker speaker = Speaker::mic;  // always mic
    std::int64_t startOffsetMs = 0;  // of the dropped row, from the start of the recording

    bool operator==(const BleedDrop&) const = default;
};

// Times in milliseconds.
struct BleedReconcilerConfig {
    static constexpr std::int64_t streamingSkewMs = 4000;
    static constexpr std::int64_t windowedSkewMs = 35000;

    std::int64_t leadMs = 250;
    std::int64_t lagMs = 1200;
    double similarityThreshold = 0.72;
    std::int64_t minContentTokensToDrop = 5;
    std::int64_t contiguityMultiplier = 2;
    std::int64_t systemRetentionMs = 0;
    std::int64_t maxBufferedSystemRows = 64;
    std::int64_t maxPlausibleSegmentSpanMs = 0;

    // The skew is how far the channels' final segments may lag each other; it is clamped to
    // 0…1 day so the window arithmetic stays within range.
    explicit BleedReconcilerConfig(std::int64_t crossChannelSkewMs);

    bool operator==(const BleedReconcilerConfig&) const = default;
};

namespace BleedReconciliationDefault {
inline constexpr std::string_view key = "tembra.transcription.bleedReconciliation";
// A missing or non-Boolean stored value means on.
inline bool isEnabled(std::optional<bool> stored) {
    return stored.value_or(true);
}
}  // namespace BleedReconciliationDefault

namespace BleedTextSimilarity {
// Decoder segments hold at most a few hundred tokens; longer texts are compared on their first
// this many, which bounds the dynamic programmes.
inline constexpr std::size_t maxTokensPerText = 512;

std::vector<std::string> tokens(std::string_view text);
std::vector<std::string> contentTokens(std::string_view text);
double score(const std::vector<std::string>& a, const std::vector<std::string>& b);
double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b);
double orderedCoverage(const std::vector<std::string>& a, const std::vector<std::string>& b);
double editSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);
// How many reference tokens the longest common subsequence with the microphone tokens spans.
std::int64_t matchedReferenceSpan(const std::vector<std::string>& microphone,
                                  const std::vector<std::string>& reference);
}  // namespace BleedTextSimilarity

class BleedReconciler {
  public:
    enum class Verdict { pass, nearMiss, drop };

    explicit BleedReconciler(BleedReconcilerConfig config);

    // The judgement of a microphone row from its measures: a repeat at or above the threshold is
    // dropped when its match is contiguous enough, else it is a near miss, as is a score within
    // 0.1 below the threshold.
    static Verdict judge(double similarity, std::int64_t matchedSpan, std::int64_t contentTokens,
                         const BleedReconcilerConfig& config);

    // Rows of one merged batch, in merge order; returns those that pass, in the same order.
    std::vector<TranscribedSegment> reconcile(std::vector<TranscribedSegment> batch);

    std::optional<std::string> summaryLine() const;

    const std::vector<TranscribedSegment>& systemBuffer() const { return systemBuffer_; }
    std::int64_t droppedBleedCount() const { return droppedBleedCount_; }
    std::int64_t nearMissCount() const { return nearMissCount_; }
    const std::vector<BleedDrop>& lastDropped() const { return lastDropped_; }
    const BleedReconcilerConfig& config() const { return config_; }

  private:
    Verdict verdict(const TranscribedSegment& row) const;

    std::vector<TranscribedSegment> systemBuffer_;
    std::int64_t droppedBleedCount_ = 0;
    std::int64_t nearMissCount_ = 0;
    std::vector<BleedDrop> lastDropped_;
    BleedReconcilerConfig config_;
};

}  // namespace TembraCore
