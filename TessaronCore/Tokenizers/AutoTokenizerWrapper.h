#pragma once

// Ready tokenizers from a model-hub repository or from a local folder holding the repository's
// tokenizer files ("tokenizer_config.json" and "tokenizer.json").

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubApiWrapper.h"
#include "TessaronCore/Tokenizers/Tokenizer.h"

namespace TessaronCore {

struct AutoTokenizerWrapper {
    // Fetches the repository's configuration files at revision "main" through `hubApi`, then
    // builds the tokenizer kind that the configuration names. Throws TokenizerError
    // (missingConfig, missingTokenizerData, malformedFile, unsupportedTokenizer) or the fetch's
    // error, unchanged.
    static Async::Task<std::shared_ptr<const Tokenizer>> fromPretrained(
        std::string pretrained, HubApiWrapper::FileDownload hubApi, bool strict);
    // Builds the general tokenizer from the files in `modelFolder`, without choosing a kind by
    // name. Throws TokenizerError as above.
    static Async::Task<std::shared_ptr<const Tokenizer>> fromModelFolder(
        std::filesystem::path modelFolder, bool strict);
};

}  // namespace TessaronCore
