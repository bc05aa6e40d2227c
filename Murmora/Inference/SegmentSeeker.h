#pragma once

// After each window: the decoded tokens become timed segments and the position where the next
// window starts; on request, segments gain word timings from the decoder's cross-attention
// weights (dynamic time warping over the token-by-frame matrix).

#include <optional>
#include <string>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/Core/TranscriptionTimings.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

using TessaronCore::MLMultiArray;

struct SeekPointAndSegments {
    // Sample index where the next window starts.
    int seek = 0;
    // Absent when the window was skipped as silence.
    std::optional<std::vector<TranscriptionSegment>> segments;

    bool operator==(const SeekPointAndSegments&) const = default;
};

class SegmentSeeking {
  public:
    virtual ~SegmentSeeking() = default;

    // `segmentSize` is the count of samples of real audio in the window from `currentSeek`: no
    // segment starts or ends after them.
    virtual SeekPointAndSegments findSeekPointAndSegments(
        const DecodingResult& decodingResult, const DecodingOptions& options, int allSegmentsCount,
        int currentSeek, int segmentSize, int sampleRate, int timeToken, int specialToken,
        const WhisperTokenizer& tokenizer) const = 0;

    // Returns the segments, in order, each with `words` set and its start and end pulled onto its
    // first and last word. Words are aligned over the weight columns of the window's
    // `segmentSize` samples of real audio, and no time ends after them. Throws WhisperError
    // (segmentingFailed) for unusable weights.
    virtual std::vector<TranscriptionSegment> addWordTimestamps(
        const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights,
        const WhisperTokenizer& tokenizer, int seek, int segmentSize,
        const std::string& prependPunctuations, const std::string& appendPunctuations,
        float lastSpeechTimestamp, const DecodingOptions& options,
        const TranscriptionTimings& timings) const = 0;
};

struct WarpPath {
    // Matrix row (token) and column (frame) of each step, from the start of the audio.
    std::vector<int> textIndices;
    std::vector<int> timeIndices;

    bool operator==(const WarpPath&) const = default;
};

struct WordDurationConstraints {
    float medianDuration = 0;
    float maxDuration = 0;

    bool operator==(const WordDurationConstraints&) const = default;
};

class SegmentSeeker : public SegmentSeeking {
  public:
    SeekPointAndSegments findSeekPointAndSegments(const DecodingResult& decodingResult,
                                                  const DecodingOptions& options,
                                                  int allSegmentsCount, int currentSeek,
                                                  int segmentSize, int sampleRate, int timeToken,
                                                  int specialToken,
                                                  const WhisperTokenizer& tokenizer) const override;

    std::vector<TranscriptionSegment> addWordTimestamps(
        const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights,
        const WhisperTokenizer& tokenizer, int seek, int segmentSize,
        const std::string& prependPunctuations, const std::string& appendPunctuations,
        float lastSpeechTimestamp, const DecodingOptions& options,
        const TranscriptionTimings& timings) const override;

    // The path through a two-dimensional [tokens, frames] matrix that maximises the summed
    // weights. Where no move is strictly cheapest, the move from the left is taken.
    virtual WarpPath warpPath(const MLMultiArray& matrix) const;

    // One timing per word of the window's text tokens. `tokenLogProbs` holds, per matrix row, the
    // log-probability of that row's token when known. Each word token takes its times from its
    // own matrix row, so timestamp and other special rows before it do not shift them.
    virtual std::vector<WordTiming> alignWords(
        const std::vector<int>& wordTokenIds, const MLMultiArray& alignmentWeights,
        const std::vector<std::optional<float>>& tokenLogProbs,
        const WhisperTokenizer& tokenizer) const;

    virtual WordDurationConstraints calculateWordDurationConstraints(
        const std::vector<WordTiming>& alignment) const;
    virtual std::vector<WordTiming> truncateLongWordsAtSentenceBoundaries(
        std::vector<WordTiming> alignment, float maxDuration) const;
    // Opening marks join the following word, closing marks the preceding one.
    virtual std::vector<WordTiming> attachPunctuation(const std::vector<WordTiming>& alignment,
                                                      const std::string& prepended,
                                                      const std::string& appended) const;
    virtual std::vector<TranscriptionSegment> updateSegmentsWithWordTimings(
        const std::vector<TranscriptionSegment>& segments,
        const std::vector<WordTiming>& mergedAlignment, int seek, float lastSpeechTimestamp,
        float constrainedMedianDuration, float maxDuration,
        const WhisperTokenizer& tokenizer) const;
};

}  // namespace Murmora
