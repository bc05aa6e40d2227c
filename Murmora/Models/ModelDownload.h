#pragma once

// Finding the engine's models on the model hub: the repository holds one folder per model; a
// model name picks the one folder whose name ends in it (or, when that is not unique, the one
// with "openai" before it), which is downloaded into the local copy of the repository.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TessaronCore/Hub/HubHTTPClient.h"
#include "TessaronCore/Hub/HubProgress.h"

namespace Murmora {

struct ModelDownload {
    static constexpr const char* defaultModelRepo = "tessaroninc/murmora-coreml";

    // The `default` model of the support configuration for this machine, as the engine looks it
    // up from the repository (arguments: repository, download base, token, configuration file
    // name, hub address).
    using DefaultModelLookup = std::function<Async::Task<std::string>(
        std::string repo, std::optional<std::filesystem::path> downloadBase,
        std::optional<std::string> token, std::string configName, std::string endpoint)>;

    // What set-up was given; every value may be absent but the flag, the file name and address.
    struct SetupRequest {
        std::optional<std::string> model;
        std::optional<std::filesystem::path> downloadBase;
        std::optional<std::string> modelRepo;
        std::optional<std::string> modelToken;
        std::optional<std::string> modelFolder;
        bool download = false;
        std::string configName;
        std::string endpoint;
    };

    // Downloads the folder of model `variant` from `repo` at revision "main" and returns its local
    // path. Throws WhisperError (modelsUnavailable) when no folder or several folders match, and
    // the hub client's errors unchanged. `httpClient` replaces the network (tests).
    static Async::Task<std::filesystem::path> download(
        std::string variant, std::optional<std::filesystem::path> downloadBase,
        bool useBackgroundSession, std::string repo, std::optional<std::string> token,
        std::string endpoint, std::optional<TessaronCore::HubProgressHandler> progressCallback,
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);

    // The engine's model set-up: returns the model folder to use, which is `currentFolder` when
    // neither a folder nor downloading was asked for. A failed search or download is thrown as
    // WhisperError (modelsUnavailable) naming the error.
    static Async::Task<std::optional<std::filesystem::path>> setupModels(
        SetupRequest request, std::optional<std::filesystem::path> currentFolder,
        bool useBackgroundDownloadSession, DefaultModelLookup defaultModel,
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);
};

}  // namespace Murmora
