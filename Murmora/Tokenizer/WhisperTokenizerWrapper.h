#pragma once

// The engine's tokenizer over the tokenizer library: text and ids pass through unchanged; on top
// it resolves Whisper's special and language tokens once, and groups ids into words for word
// timings. Immutable after construction.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "TessaronCore/Tokenizers/TokenizerWrapper.h"

namespace Murmora {

class WhisperTokenizerWrapper final : public WhisperTokenizer {
  public:
    // Never fails: a special token the vocabulary lacks takes its standard id, a language token
    // it lacks is left out.
    WhisperTokenizerWrapper(TessaronCore::TokenizerWrapper tokenizer,
                            std::optional<std::filesystem::path> tokenizerFolder);

    std::vector<int> encode(const std::string& text) const override;
    std::string decode(const std::vector<int>& tokens) const override;
    std::optional<int> tokenId(const std::string& tokenText) const override;
    std::optional<std::string> tokenText(int tokenId) const override;
    const SpecialTokens& specialTokens() const override { return specialTokens_; }
    const std::set<int>& allLanguageTokens() const override { return allLanguageTokens_; }

    // Pieces that each decode to whole characters; a character whose bytes spread over several
    // tokens stays in one piece. Used for languages written without spaces.
    WordGroups splitAtCharacterBoundaries(const std::vector<int>& tokens) const;
    // The pieces joined into words: a word starts at a special token, at a piece beginning with a
    // space, at a piece that is one punctuation character, and at the first piece.
    WordGroups splitAtSpaces(const std::vector<int>& tokens) const;
    // Character pieces for Chinese, Japanese, Thai, Lao, Burmese and Cantonese text, words
    // otherwise.
    WordGroups wordGroups(const std::vector<int>& tokens) const override;

    const TessaronCore::TokenizerWrapper& tokenizer() const { return tokenizer_; }
    const std::optional<std::filesystem::path>& tokenizerFolder() const { return tokenizerFolder_; }

  private:
    TessaronCore::TokenizerWrapper tokenizer_;
    std::optional<std::filesystem::path> tokenizerFolder_;
    SpecialTokens specialTokens_;
    std::set<int> allLanguageTokens_;
};

}  // namespace Murmora
