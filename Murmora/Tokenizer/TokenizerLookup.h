#pragma once

// Finding the Whisper tokenizer of a model variant: in local folders first, then downloaded from
// the model hub; and the tidy list of model folder names offered from a repository's file list.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Models/ModelSupport.h"
#include "Murmora/Models/ModelVariant.h"
#include "Murmora/Tokenizer/WhisperTokenizerWrapper.h"
#include "Platform/Async/Task.h"
#include "TessaronCore/Tokenizers/AutoTokenizerWrapper.h"

namespace Murmora {

// What the lookup needs of a model-hub client: where a model repository's files land locally
// (the download base, "models", then the identifier) and the download of its files at "main".
struct TokenizerHub {
    std::function<std::filesystem::path(const std::string& repoId)> localRepoLocation;
    TessaronCore::HubApiWrapper::FileDownload download;
};

// Makes the hub client for a download base (the client's default when absent) and background
// transfer flag; no access token or address is passed, so the client's defaults apply.
using TokenizerHubFactory = std::function<TokenizerHub(
    std::optional<std::filesystem::path> downloadBase, bool useBackgroundSession)>;

// The factory over the model-hub client, HubApiWrapper.
TokenizerHubFactory hubApiTokenizerHub();

// "openai/whisper-" followed by the variant's text form.
std::string tokenizerRepository(ModelVariant variant);

// The first of the hub location, the tokenizer folder (when given) and the other locations, in
// that order, that holds "tokenizer.json"; absent when none does. Logs every check at debug
// level. Never fails: an unreadable folder counts as not holding one.
std::optional<std::filesystem::path> findLocalTokenizer(
    const std::filesystem::path& hubLocation,
    const std::optional<std::filesystem::path>& tokenizerFolder,
    const std::vector<std::filesystem::path>& otherLocations);

// The variant's tokenizer from the first local folder that holds one, else (also when that one
// cannot be read) downloaded into the hub location below `tokenizerFolder`. Only a failed
// download reaches the caller, with its own error.
Async::Task<std::shared_ptr<WhisperTokenizerWrapper>> loadTokenizer(
    ModelVariant pretrained, std::optional<std::filesystem::path> tokenizerFolder,
    std::vector<std::filesystem::path> additionalSearchPaths, bool useBackgroundSession,
    TokenizerHubFactory hub);

// The model folder names among repository file paths: the first path component of every path
// that names a Whisper size, each once, grouped tiny, base, small, medium, large and in text
// order within a group.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& files);

// The support entry of a device in `config`, or in the built-in configuration when none is given.
ModelSupport modelSupport(const std::string& deviceName,
                          const std::optional<ModelSupportConfig>& config);

}  // namespace Murmora
