#pragma once

// The tokenizer library's view of a loaded tokenizer: text to token ids and back, token/id
// conversion and the tokenizer's named tokens. Implementations are immutable after loading apart
// from internal caches, and may be used from several threads at once.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace TessaronCore {

class TokenizerError : public std::runtime_error {
  public:
    enum class Reason {
        // No tokenizer configuration ("tokenizer_config.json") was found.
        missingConfig,
        // No tokenizer data ("tokenizer.json") was found.
        missingTokenizerData,
        // A file could not be read or parsed.
        malformedFile,
        // The configuration names a tokenizer kind or component this library does not build.
        unsupportedTokenizer,
    };
    TokenizerError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
};

class Tokenizer {
  public:
    virtual ~Tokenizer() = default;

    // The token texts of `text` after normalisation, pre-tokenisation and the model, without the
    // post-processor's special tokens.
    virtual std::vector<std::string> tokenize(const std::string& text) const = 0;
    // Token ids; the post-processor adds its special tokens only when `addSpecialTokens` is set.
    // With `matchAddedTokens` the texts of the added tokens (control tokens such as
    // "<|endoftext|>") in `text` become those tokens; without it they are ordinary characters,
    // which is how text a user wrote must be read.
    virtual std::vector<int> encode(const std::string& text, bool addSpecialTokens,
                                    bool matchAddedTokens) const = 0;
    std::vector<int> encode(const std::string& text, bool addSpecialTokens) const {
        return encode(text, addSpecialTokens, true);
    }
    std::vector<int> encode(const std::string& text) const { return encode(text, true); }
    // Text of the ids; with `skipSpecialTokens` the ids of special tokens are dropped first. Bytes
    // that do not form complete UTF-8 characters come out as U+FFFD. Unknown ids are skipped.
    virtual std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const = 0;
    std::string decode(const std::vector<int>& tokens) const { return decode(tokens, false); }

    virtual std::optional<int> convertTokenToId(const std::string& token) const = 0;
    virtual std::optional<std::string> convertIdToToken(int id) const = 0;

    virtual std::optional<std::string> bosToken() const = 0;
    virtual std::optional<std::string> eosToken() const = 0;
    virtual std::optional<std::string> unknownToken() const = 0;
};

}  // namespace TessaronCore
