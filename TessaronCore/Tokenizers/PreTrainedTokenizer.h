#pragma once

// A byte-level byte-pair-encoding tokenizer read from the files of a model repository: the
// tokenizer configuration ("tokenizer_config.json") and the tokenizer data ("tokenizer.json":
// vocabulary, ranked merges, added tokens, pre-tokenizer split pattern and post-processor
// template). Added tokens are matched in the input before the byte-pair encoding, as they are
// never produced by merges.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TessaronCore/Tokenizers/Tokenizer.h"

namespace TessaronCore {

class PreTrainedTokenizer final : public Tokenizer {
  public:
    // Throws TokenizerError (malformedFile) when either text is not the JSON expected. With
    // `strict`, a normaliser, pre-tokenizer, post-processor, decoder or model kind that this
    // library does not build is refused (unsupportedTokenizer); without it, it is left out.
    PreTrainedTokenizer(const std::string& tokenizerConfigJSON,
                        const std::string& tokenizerDataJSON, bool strict);
    ~PreTrainedTokenizer() override;

    std::vector<std::string> tokenize(const std::string& text) const override;
    std::vector<int> encode(const std::string& text, bool addSpecialTokens,
                            bool matchAddedTokens) const override;
    std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const override;
    std::optional<int> convertTokenToId(const std::string& token) const override;
    std::optional<std::string> convertIdToToken(int id) const override;
    std::optional<std::string> bosToken() const override;
    std::optional<std::string> eosToken() const override;
    std::optional<std::string> unknownToken() const override;

    using Tokenizer::decode;
    using Tokenizer::encode;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct AutoTokenizer {
    // The tokenizer of the kind the configuration's "tokenizer_class" names. Every byte-level BPE
    // class this library knows (and a configuration naming none) gives a PreTrainedTokenizer; an
    // unknown class is refused with `strict` (unsupportedTokenizer) and read as the general
    // tokenizer without it.
    static std::shared_ptr<const Tokenizer> from(const std::string& tokenizerConfigJSON,
                                                 const std::string& tokenizerDataJSON, bool strict);
};

// Text of UTF-8 bytes in which every ill-formed or incomplete sequence becomes one U+FFFD per
// maximal ill-formed subpart, as the Unicode standard recommends.
std::string decodeUTF8Lossy(const std::string& bytes);

}  // namespace TessaronCore
