#pragma once

// Full-text search over the stored transcript segments, and the rule by which two consecutive
// transcript rows read as one line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/TranscriptionRecords.h"

namespace TembraCore {

class TranscriptSegmentRepository;

// A range of bytes into a UTF-8 text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last byte

    bool operator==(const TextRange&) const = default;
};

struct SplitSnippet {
    std::string text;
    std::vector<TextRange> ranges;

    bool operator==(const SplitSnippet&) const = default;
};

// Takes a snippet in which U+0002 opens and U+0003 closes a match and returns the text without
// markers and the matched ranges, in order. A second opener before a closer moves the start; a
// closer without an opener is dropped.
SplitSnippet splitSearchSnippet(std::string_view snippet);

// One matching segment.
struct SegmentHit {
    std::string transcriptionId;
    TranscriptSegment segment;
    std::string snippet;                        // as the index returns it, with the markers
    std::vector<TextRange> snippetMatchRanges;  // into cleanSnippet
    std::string cleanSnippet;
    double rank = 0;  // BM25: lower is better

    const std::string& id() const { return segment.id; }

    bool operator==(const SegmentHit&) const = default;
};

// The best match of one recording.
struct TranscriptContentHit {
    std::string transcriptionId;
    std::string cleanSnippet;
    std::vector<TextRange> matchRanges;

    bool operator==(const TranscriptContentHit&) const = default;
};

class TranscriptSearch {
  public:
    // Rows one search reads at most.
    static constexpr std::int64_t maxHits = 500;

    // The repository must outlive the search.
    explicit TranscriptSearch(TranscriptSegmentRepository& segments) : segments_(segments) {}

    // Best first; a query without words gives nothing and never reaches the database. Throws
    // TembraDatabaseError.
    std::vector<SegmentHit> segmentHits(std::string_view query);
    std::vector<SegmentHit> segmentHits(std::string_view query, const std::string& transcriptionId);
    // Each recording's best hit.
    std::map<std::string, TranscriptContentHit> contentHits(std::string_view query);

  private:
    std::vector<SegmentHit> search(std::string_view query,
                                   const std::optional<std::string>& transcriptionId);

    TranscriptSegmentRepository& segments_;
};

namespace TranscriptLineJoin {

inline constexpr std::int64_t maxGapMs = 1500;  // end of one row to start of the next
inline constexpr std::int64_t maxJoinedWords = 40;

bool shouldJoin(std::string_view previousText, std::int64_t previousEndMs, std::int64_t nextStartMs,
                std::string_view nextText);
std::string joined(std::string_view previous, std::string_view next);

}  // namespace TranscriptLineJoin

}  // namespace TembraCore
