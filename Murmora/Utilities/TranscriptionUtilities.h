#pragma once

// Reformatting, shifting, comparing and merging of transcription records.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Murmora/Core/TranscriptionResult.h"

namespace Murmora {

namespace TranscriptionUtilities {

// One text per segment; with timestamps "[start --> end] text" with "%.2f" times.
std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments,
                                        bool withTimestamps);

// Shifts the segment (its seek, times and word times) by `seekTime` seconds.
TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime);
// Shifts the segment by `seekOffsetIndex` samples at 16 kHz.
TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment,
                                          std::int64_t seekOffsetIndex);

// The leading words whose normalised texts agree, taken from `words2`.
std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& words1,
                                                const std::vector<WordTiming>& words2);
// `words2` without its common prefix with `words1`.
std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& words1,
                                                   const std::vector<WordTiming>& words2);

// Merges results (null entries are absent results) into a new one. Segment ids are renumbered
// from one running counter, so they stay unique across the merged results.
std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords = std::nullopt);

}  // namespace TranscriptionUtilities

// Lower-cased, "-" as space, punctuation removed, runs of spaces collapsed, ends trimmed.
std::string normalized(std::string_view word);
// The text without leading and trailing "<", "|" and ">" ("<|en|>" gives "en").
std::string trimmingSpecialTokenCharacters(std::string_view text);
// Whether some segment of the list starts exactly where `segment` does.
bool contains(const std::vector<TranscriptionSegment>& segments,
              const TranscriptionSegment& segment);

}  // namespace Murmora
