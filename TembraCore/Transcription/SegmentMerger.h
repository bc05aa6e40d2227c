#pragma once

// Holds the final segments of the session's channels back until every channel still reporting has
// moved past them, then releases them in one wall-clock order. Owned and serialised by the
// transcription manager; not thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

// The merge order: start, then the speaker's raw text, then end, then text by code points
// (byte order of UTF-8 is code-point order). Negative, zero or positive like a comparator.
int compareInMergeOrder(const TranscribedSegment& a, const TranscribedSegment& b);

class SegmentMerger {
  public:
    // A channel that reported once and then went quiet without being retired would otherwise let
    // the other channel's segments pile up for the rest of the session; past this many the oldest
    // are released in merge order (counted in `overflowReleaseCount`).
    static constexpr std::size_t maxBufferedSegments = 4096;

    std::vector<TranscribedSegment> ingest(TranscribedSegment segment);
    std::vector<TranscribedSegment> advance(Speaker speaker, std::int64_t markWallMs);
    std::vector<TranscribedSegment> retire(Speaker speaker);
    std::vector<TranscribedSegment> drain();

    const std::deque<TranscribedSegment>& buffer() const { return buffer_; }
    // The highest wall-clock ms each reporting channel has reached.
    const std::map<Speaker, std::int64_t>& channelFloor() const { return channelFloor_; }
    std::optional<std::int64_t> watermark() const;
    std::optional<std::int64_t> lastReleasedStartWall() const { return lastReleasedStartWall_; }
    std::int64_t breachCount() const { return breachCount_; }
    std::int64_t overflowReleaseCount() const { return overflowReleaseCount_; }

  private:
    void insert(TranscribedSegment segment);
    void raiseFloor(Speaker speaker, std::int64_t wallMs);
    std::vector<TranscribedSegment> releaseUpToWatermark();

    std::deque<TranscribedSegment> buffer_;
    std::map<Speaker, std::int64_t> channelFloor_;
    std::optional<std::int64_t> lastReleasedStartWall_;
    std::int64_t breachCount_ = 0;
    std::int64_t overflowReleaseCount_ = 0;
};

}  // namespace TembraCore
