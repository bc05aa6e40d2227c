#pragma once

// A tokenizer over a small hand-made vocabulary, for the decoding steps that only need ids, their
// texts and the grouping into words. Ids from 100 on are special: 100 is the end of text and
// 110 + k the timestamp k × 0.02 s.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Murmora/Tokenizer/WhisperTokenizer.h"

namespace Murmora::Testing {

inline SpecialTokens smallSpecialTokens() {
    SpecialTokens tokens;
    tokens.endToken = 100;
    tokens.specialTokenBegin = 100;
    tokens.startOfTranscriptToken = 101;
    tokens.englishToken = 102;
    tokens.translateToken = 103;
    tokens.transcribeToken = 104;
    tokens.startOfPreviousToken = 105;
    tokens.noSpeechToken = 106;
    tokens.noTimestampsToken = 107;
    tokens.timeTokenBegin = 110;
    tokens.whitespaceToken = 1;
    return tokens;
}

class FakeTokenizer : public WhisperTokenizer {
  public:
    explicit FakeTokenizer(std::map<int, std::string> texts) : texts_(std::move(texts)) {}

    std::vector<int> encode(const std::string&) const override { return {}; }
    std::string decode(const std::vector<int>& tokens) const override {
        std::string text;
        for (int token : tokens)
            text += textOf(token);
        return text;
    }
    std::optional<int> tokenId(const std::string& text) const override {
        for (const auto& [id, tokenText] : texts_) {
            if (tokenText == text)
                return id;
        }
        return std::nullopt;
    }
    std::optional<std::string> tokenText(int id) const override { return textOf(id); }
    const SpecialTokens& specialTokens() const override { return special_; }
    const std::set<int>& allLanguageTokens() const override { return languages_; }

    // Splits at spaces: a word starts at a special id, at a text with a leading space, at a
    // lone punctuation mark, or at the first token.
    WordGroups wordGroups(const std::vector<int>& tokens) const override {
        WordGroups groups;
        for (int token : tokens) {
            const std::string text = textOf(token);
            const bool startsWord = groups.words.empty() || token >= special_.specialTokenBegin ||
                                    text.starts_with(' ') || isPunctuation(text);
            if (startsWord) {
                groups.words.push_back(text);
                groups.tokens.push_back({token});
            } else {
                groups.words.back() += text;
                groups.tokens.back().push_back(token);
            }
        }
        return groups;
    }

  private:
    static bool isPunctuation(const std::string& text) {
        static const std::set<std::string> marks{".", ",", "!", "?", "(", ")", "\"", "”", "“"};
        return marks.contains(text);
    }
    std::string textOf(int token) const {
        if (auto found = texts_.find(token); found != texts_.end())
            return found->second;
        if (token >= special_.timeTokenBegin)
            return "<|" + std::to_string((token - special_.timeTokenBegin) * 2) + "|>";
        return token >= special_.specialTokenBegin ? "<|special|>" : "?";
    }

    std::map<int, std::string> texts_;
    SpecialTokens special_ = smallSpecialTokens();
    std::set<int> languages_{102};
};

}  // namespace Murmora::Testing
