#include "TessaronCore/Models/ModelDownloader.h"

#include <exception>

#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"
#include "TessaronCore/Models/ModelUtilities.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace TessaronCore {

namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

void notify(const std::optional<ModelDownloader::ModelStateCallback>& callback, ModelState state) {
    if (callback && *callback)
        (*callback)(state);
}

}  // namespace

std::string ModelInfo::description() const {
    std::string text = name;
    if (version)
        text += "/" + *version;
    if (variant)
        text += "/" + *variant;
    return text;
}

std::string ModelInfo::debugDescription() const {
    return "ModelInfo(name: " + name + ", version: " + version.value_or("nil") +
           ", variant: " + variant.value_or("nil") +
           ", computeUnit: " + TessaronCore::description(computeUnits) + ")";
}

std::string ModelInfo::downloadPattern() const {
    return name + "/" + version.value_or("*") + "/" + variant.value_or("*") + "/*";
}

fs::path ModelInfo::modelURL(const fs::path& baseURL) const {
    fs::path url = baseURL / name;
    if (version)
        url /= *version;
    if (variant)
        url /= *variant;
    return url;
}

std::optional<fs::path> ModelInfo::findBaseFolder(const fs::path& url) const {
    fs::path current = url;
    while (std::distance(current.begin(), current.end()) >= 2) {
        if (current.filename() == name)
            return current.parent_path();
        current = current.parent_path();
    }
    return std::nullopt;
}

ModelDownloader::ModelDownloader(ModelDownloadConfig config,
                                 std::shared_ptr<HubHTTPClient> httpClient)
    : config_(std::move(config)), httpClient_(std::move(httpClient)) {}

ModelDownloader::ModelDownloader(std::string endpoint, std::string repoId,
                                 std::optional<std::string> token, std::string revision,
                                 bool useBackgroundSession)
    : ModelDownloader(ModelDownloadConfig(std::nullopt, std::move(repoId), std::move(token),
                                          std::nullopt, useBackgroundSession, std::move(endpoint),
                                          std::move(revision))) {}

std::optional<fs::path> ModelDownloader::chosenDownloadBase(
    const std::optional<fs::path>& argument) const {
    if (argument)
        return argument;
    if (config_.downloadBase)
        return fs::path(*config_.downloadBase);
    return std::nullopt;
}

HubApi ModelDownloader::hubClient(const std::optional<fs::path>& downloadBase,
                                  std::optional<bool> useOfflineMode) const {
    return HubApi(chosenDownloadBase(downloadBase), config_.modelToken, config_.endpoint,
                  config_.useBackgroundSession, useOfflineMode, httpClient_);
}

HubApi::Repo ModelDownloader::repo() const {
    return HubApi::Repo{config_.modelRepo, HubApi::RepoType::models};
}

Async::Task<fs::path> ModelDownloader::downloadModel(ModelInfo modelInfo,
                                                     std::optional<fs::path> downloadBase,
                                                     std::optional<bool> useOfflineMode) const {
    const std::string pattern = modelInfo.downloadPattern();
    const HubApi client = hubClient(downloadBase, useOfflineMode);
    const HubApi::Repo repository = repo();
    const std::vector<std::string> globs{pattern};
    const std::string revision = config_.revision;
    const bool offline = useOfflineMode.value_or(false);
    if (offline) {
        Logging::debug("[ModelDownloader] Searching for models matching " + inQuotes(pattern) +
                       " in " + HubApi::describe(repository));
        const std::vector<std::string> names =
            co_await client.getFilenames(repository, revision, globs);
        if (names.empty())
            throw ModelDownloaderError::modelUnavailable(
                "No models found matching " + inQuotes(pattern) + " in " + config_.modelRepo);
    }
    Logging::debug("[ModelDownloader] Downloading model " + pattern +
                   " with offline mode: " + (offline ? "true" : "false"));
    const HubProgressHandler noProgress;
    fs::path folder = co_await client.snapshot(repository, revision, globs, noProgress);
    co_return folder;
}

fs::path ModelDownloader::localRepoLocation(std::optional<fs::path> downloadBase) const {
    return hubClient(downloadBase, std::nullopt).localRepoLocation(repo());
}

std::optional<fs::path> ModelDownloader::modelURLIfExists(const fs::path& folder,
                                                          const std::string& name) const {
    const fs::path url = ModelUtilities::detectModelURL(folder, name);
    std::error_code error;
    if (!fs::exists(url, error))
        return std::nullopt;
    return url;
}

Async::Task<fs::path> ModelDownloader::resolveModel(
    std::string modelName, ModelInfo modelInfo, std::optional<fs::path> modelFolder,
    std::optional<fs::path> downloadBase, bool download,
    std::optional<ModelStateCallback> modelStateCallback) const {
    std::optional<fs::path> folder = modelFolder;
    if (!folder && config_.modelFolder)
        folder = fs::path(*config_.modelFolder);
    if (folder) {
        if (auto url = modelURLIfExists(modelInfo.modelURL(*folder), modelName)) {
            Logging::debug("[ModelDownloader] Found " + modelName + " in model folder");
            co_return *url;
        }
    }

    // The local copy, without the network; any failure only means it is not there.
    std::optional<fs::path> cached;
    try {
        const std::optional<bool> offline = true;
        const fs::path repoFolder = co_await downloadModel(modelInfo, downloadBase, offline);
        cached = repoFolder;
    } catch (...) {
    }
    if (cached) {
        if (auto url = modelURLIfExists(modelInfo.modelURL(*cached), modelName)) {
            Logging::debug("[ModelDownloader] Found existing " + modelName + " in cache");
            notify(modelStateCallback, ModelState::downloaded);
            co_return *url;
        }
    }

    if (!download)
        throw ModelDownloaderError::modelUnavailable("No model found for " + modelName +
                                                     " (download disabled)");
    notify(modelStateCallback, ModelState::downloading);
    const std::optional<bool> onlineByDefault;
    const fs::path repoFolder = co_await downloadModel(modelInfo, downloadBase, onlineByDefault);
    const auto url = modelURLIfExists(modelInfo.modelURL(repoFolder), modelName);
    if (!url)
        throw ModelDownloaderError::modelUnavailable("No model found for " + modelName);
    Logging::debug("[ModelDownloader] Downloaded " + modelName);
    notify(modelStateCallback, ModelState::downloaded);
    co_return *url;
}

Async::Task<std::string> ModelDownloader::resolveModelPath(
    std::string modelName, ModelInfo modelInfo, std::optional<fs::path> modelFolder,
    std::optional<fs::path> downloadBase, bool download,
    std::optional<ModelStateCallback> modelStateCallback) const {
    const fs::path url =
        co_await resolveModel(std::move(modelName), std::move(modelInfo), std::move(modelFolder),
                              std::move(downloadBase), download, std::move(modelStateCallback));
    co_return url.string();
}

bool ModelDownloader::localCopyHolds(const fs::path& folder,
                                     const std::vector<std::string>& patterns) const {
    for (const auto& pattern : patterns) {
        fs::path prefix = folder;
        std::size_t start = 0;
        while (start < pattern.size()) {
            const std::size_t end = std::min(pattern.find('/', start), pattern.size());
            const std::string piece = pattern.substr(start, end - start);
            start = end + 1;
            if (piece.empty())
                continue;
            if (piece.find('*') != std::string::npos)
                break;
            prefix /= piece;
        }
        std::error_code error;
        if (prefix == folder || !fs::exists(prefix, error))
            return false;
        fs::directory_iterator entries(prefix, error);
        if (error || entries == fs::directory_iterator())
            return false;
    }
    return true;
}

Async::Task<fs::path> ModelDownloader::resolveRepo(
    std::vector<std::string> patterns, std::optional<fs::path> downloadBase, bool download,
    std::optional<HubProgressHandler> progressCallback) const {
    const fs::path local = localRepoLocation(downloadBase);
    const HubApi::Repo repository = repo();
    const std::string revision = config_.revision;
    if (localCopyHolds(local, patterns)) {
        const HubApi offline = hubClient(downloadBase, true);
        const HubProgressHandler noProgress;
        std::optional<fs::path> folder;
        std::exception_ptr failure;
        try {
            folder = co_await offline.snapshot(repository, revision, patterns, noProgress);
        } catch (...) {
            failure = std::current_exception();
        }
        if (folder) {
            Logging::debug("[ModelDownloader] Found valid local cache at " + folder->string());
            co_return *folder;
        }
        Logging::debug("[ModelDownloader] Local cache for '" + config_.modelRepo +
                       "' didn't validate (" + errorDescription(failure) + "); re-resolving.");
    }
    if (!download)
        throw ModelDownloaderError::modelUnavailable("No valid local models found for repo '" +
                                                     config_.modelRepo +
                                                     "' and download is disabled.");
    const HubApi online = hubClient(downloadBase, std::nullopt);
    Logging::info("[ModelDownloader] Downloading " + std::to_string(patterns.size()) +
                  " model(s) from " + config_.modelRepo + "...");
    const HubProgressHandler progress =
        progressCallback && *progressCallback ? *progressCallback : HubProgressHandler{};
    fs::path folder = co_await online.snapshot(repository, revision, patterns, progress);
    Logging::info("[ModelDownloader] Download complete: " + folder.string());
    co_return folder;
}

Async::Task<std::vector<std::string>> ModelDownloader::fetchFilenames(
    std::vector<std::string> matching, std::optional<fs::path> downloadBase) const {
    const HubApi client = hubClient(downloadBase, std::nullopt);
    const HubApi::Repo repository = repo();
    const std::string revision = config_.revision;
    std::vector<std::string> names = co_await client.getFilenames(repository, revision, matching);
    co_return names;
}

}  // namespace TessaronCore
