#pragma once

// The tokenizer as the decoding loop, the logits filters and the segment seeker see it: text to
// ids and back, Whisper's special token ids, the language tokens and the grouping of ids into
// words for word timings. The engine's implementation wraps the tokenizer library; tests supply
// their own.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Murmora {

// The ids of Whisper's special tokens; each falls back to its standard id when the vocabulary has
// no such token.
struct SpecialTokens {
    int endToken = 50257;
    int englishToken = 50259;
    int noSpeechToken = 50362;
    int noTimestampsToken = 50363;
    // Every id at or above it is special.
    int specialTokenBegin = 50257;
    int startOfPreviousToken = 50361;
    int startOfTranscriptToken = 50258;
    // The first timestamp token, <|0.00|>.
    int timeTokenBegin = 50364;
    int transcribeToken = 50359;
    int translateToken = 50358;
    int whitespaceToken = 220;

    bool operator==(const SpecialTokens&) const = default;
};

// Words and the token ids of each word, two lists of equal length.
struct WordGroups {
    std::vector<std::string> words;
    std::vector<std::vector<int>> tokens;

    bool operator==(const WordGroups&) const = default;
};

class WhisperTokenizer {
  public:
    virtual ~WhisperTokenizer() = default;

    // The ids of `text` read as plain text: a special token's text in it stays text.
    virtual std::vector<int> encode(const std::string& text) const = 0;
    virtual std::string decode(const std::vector<int>& tokens) const = 0;
    virtual std::optional<int> tokenId(const std::string& tokenText) const = 0;
    virtual std::optional<std::string> tokenText(int tokenId) const = 0;
    virtual const SpecialTokens& specialTokens() const = 0;
    virtual const std::set<int>& allLanguageTokens() const = 0;
    // Groups ids into words (special ids included); the word-timing step reads only the ids below
    // specialTokenBegin.
    virtual WordGroups wordGroups(const std::vector<int>& tokens) const = 0;
};

}  // namespace Murmora
