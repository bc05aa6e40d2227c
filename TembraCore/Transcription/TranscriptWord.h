#pragma once

// Timed words from a hop's decoded segments, and the small text tools that go with them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Transcription/StreamingBufferFrame.h"

namespace TembraCore {

struct TranscriptWord {
    std::string text;                 // as written, no whitespace
    std::string normalized;           // lowercased, punctuation and symbols trimmed from both ends
    double startSeconds = 0;          // session clock
    double endSeconds = 0;            // session clock
    double avgLogprob = 0;            // the segment's mean token log probability
    std::optional<double> audioDBFS;  // the segment's loudness
    std::int64_t segmentIndex = 0;    // position of the word's segment in its list
    bool isSegmentEnd = false;
    std::optional<double> probability;

    // Word times are spread over each segment in proportion to character offsets in its cleaned
    // text; a segment that is only non-speech gives no words but keeps its position.
    static std::vector<TranscriptWord> words(const std::vector<StreamSegment>& segments);
    static std::string normalize(std::string_view text);

    bool operator==(const TranscriptWord&) const = default;
};

namespace WordSplit {
// Offsets are in characters (grapheme clusters) of the text; `end` is exclusive.
struct WordRun {
    std::string text;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const WordRun&) const = default;
};

// Maximal runs of characters that are not whitespace.
std::vector<WordRun> split(std::string_view text);
}  // namespace WordSplit

namespace WordProbability {
struct Piece {
    std::string text;                   // one decoded token piece
    std::vector<double> tokenLogProbs;  // natural-log probabilities of its tokens
    bool operator==(const Piece&) const = default;
};

// One probability per word of the pieces' joined text; none when a word got no probability.
std::optional<std::vector<double>> perWord(const std::vector<Piece>& pieces);
}  // namespace WordProbability

namespace TranscriptSentences {
bool endsSentence(std::string_view text);
std::vector<std::string> split(std::string_view text);
}  // namespace TranscriptSentences

}  // namespace TembraCore
