#pragma once

// The support module's handle on a loaded tokenizer: every operation goes to the wrapped tokenizer
// unchanged, so the engine reaches the tokenizer library only through this one value.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TessaronCore/Tokenizers/Tokenizer.h"

namespace TessaronCore {

struct TokenizerWrapper {
    // Shared by reference, never replaced.
    std::shared_ptr<const Tokenizer> impl;

    explicit TokenizerWrapper(std::shared_ptr<const Tokenizer> tokenizer)
        : impl(std::move(tokenizer)) {}

    std::vector<std::string> tokenize(const std::string& text) const {
        return impl->tokenize(text);
    }
    std::vector<int> encode(const std::string& text) const { return impl->encode(text); }
    std::vector<int> encode(const std::string& text, bool addSpecialTokens) const {
        return impl->encode(text, addSpecialTokens);
    }
    std::vector<int> encode(const std::string& text, bool addSpecialTokens,
                            bool matchAddedTokens) const {
        return impl->encode(text, addSpecialTokens, matchAddedTokens);
    }
    std::string decode(const std::vector<int>& tokens) const { return impl->decode(tokens); }
    std::string decode(const std::vector<int>& tokens, bool skipSpecialTokens) const {
        return impl->decode(tokens, skipSpecialTokens);
    }
    std::optional<int> convertTokenToId(const std::string& token) const {
        return impl->convertTokenToId(token);
    }
    std::vector<std::optional<int>> convertTokensToIds(
        const std::vector<std::string>& tokens) const;
    std::optional<std::string> convertIdToToken(int id) const { return impl->convertIdToToken(id); }
    std::vector<std::optional<std::string>> convertIdsToTokens(const std::vector<int>& ids) const;

    std::optional<std::string> bosToken() const { return impl->bosToken(); }
    std::optional<int> bosTokenId() const { return idOf(impl->bosToken()); }
    std::optional<std::string> eosToken() const { return impl->eosToken(); }
    std::optional<int> eosTokenId() const { return idOf(impl->eosToken()); }
    std::optional<std::string> unknownToken() const { return impl->unknownToken(); }
    std::optional<int> unknownTokenId() const { return idOf(impl->unknownToken()); }

  private:
    std::optional<int> idOf(const std::optional<std::string>& token) const {
        return token ? impl->convertTokenToId(*token) : std::nullopt;
    }
};

}  // namespace TessaronCore
