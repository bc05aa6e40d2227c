#include "TessaronCore/Tokenizers/TokenizerWrapper.h"

namespace TessaronCore {

std::vector<std::optional<int>> TokenizerWrapper::convertTokensToIds(
    const std::vector<std::string>& tokens) const {
    std::vector<std::optional<int>> ids;
    ids.reserve(tokens.size());
    for (const auto& token : tokens)
        ids.push_back(impl->convertTokenToId(token));
    return ids;
}

std::vector<std::optional<std::string>> TokenizerWrapper::convertIdsToTokens(
    const std::vector<int>& ids) const {
    std::vector<std::optional<std::string>> tokens;
    tokens.reserve(ids.size());
    for (int id : ids)
        tokens.push_back(impl->convertIdToToken(id));
    return tokens;
}

}  // namespace TessaronCore
