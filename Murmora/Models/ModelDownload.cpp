#include "Murmora/Models/ModelDownload.h"

#include <exception>
#include <set>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "TessaronCore/Hub/HubApiWrapper.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"

namespace Murmora {

namespace fs = std::filesystem;
using TessaronCore::errorDescription;
using TessaronCore::HubApi;
using TessaronCore::HubApiWrapper;
using TessaronCore::Logging;

namespace {

std::string printed(const HubApiWrapper::Repo& repo) {
    return HubApi::describe(HubApiWrapper::clientRepo(repo));
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// The distinct model folders (first path components) among the names matching `pattern`.
Async::Task<std::set<std::string>> modelFolders(HubApiWrapper hubApi, HubApiWrapper::Repo repo,
                                                std::string pattern) {
    Logging::debug("Searching for models matching " + inQuotes(pattern) + " in " + printed(repo));
    const std::string revision = "main";
    const std::vector<std::string> globs{pattern};
    const std::vector<std::string> names = co_await hubApi.listFiles(repo, revision, globs);
    std::set<std::string> folders;
    for (const auto& name : names)
        folders.insert(name.substr(0, name.find('/')));
    co_return folders;
}

Async::Task<fs::path> searchAndDownload(HubApiWrapper hubApi, HubApiWrapper::Repo repo,
                                        std::string variant,
                                        std::optional<TessaronCore::HubProgressHandler> callback) {
    std::string pattern = "*" + variant + "/*";
    std::set<std::string> folders = co_await modelFolders(hubApi, repo, pattern);
    if (folders.size() != 1) {
        Logging::debug("Multiple models found matching " + inQuotes(pattern));
        pattern = "*openai*" + variant + "/*";
        folders = co_await modelFolders(hubApi, repo, pattern);
        if (folders.size() != 1) {
            const std::string count = folders.empty() ? "No" : "Multiple";
            throw WhisperError(
                WhisperError::Case::modelsUnavailable,
                count + " models found matching " + inQuotes(pattern) + " in " + printed(repo));
        }
    }
    const std::string folderName = *folders.begin();
    Logging::debug("Downloading model " + folderName + "...");
    TessaronCore::HubProgressHandler progress =
        [callback](const TessaronCore::HubProgress& report) {
            Logging::debug(report.debugDescription());
            if (callback && *callback)
                (*callback)(report);
        };
    const std::string revision = "main";
    const std::vector<std::string> globs{pattern};
    const fs::path folder = co_await hubApi.snapshot(repo, revision, globs, progress);
    co_return folder / folderName;
}

}  // namespace

Async::Task<fs::path> ModelDownload::download(
    std::string variant, std::optional<fs::path> downloadBase, bool useBackgroundSession,
    std::string repo, std::optional<std::string> token, std::string endpoint,
    std::optional<TessaronCore::HubProgressHandler> progressCallback,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    const HubApiWrapper hubApi(std::move(downloadBase), std::move(token), std::move(endpoint),
                               useBackgroundSession, std::move(httpClient));
    const HubApiWrapper::Repo repository{std::move(repo), HubApiWrapper::RepoType::models};
    fs::path folder;
    std::exception_ptr failure;
    try {
        folder = co_await searchAndDownload(hubApi, repository, std::move(variant),
                                            std::move(progressCallback));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logging::debug(errorDescription(failure));
        std::rethrow_exception(failure);
    }
    co_return folder;
}

Async::Task<std::optional<fs::path>> ModelDownload::setupModels(
    SetupRequest request, std::optional<fs::path> currentFolder, bool useBackgroundDownloadSession,
    DefaultModelLookup defaultModel, std::shared_ptr<TessaronCore::HubHTTPClient> httpClient) {
    if (request.modelFolder)
        co_return fs::path(*request.modelFolder);
    if (!request.download)
        co_return currentFolder;

    const std::string repo = request.modelRepo.value_or(defaultModelRepo);
    std::optional<fs::path> folder;
    std::exception_ptr failure;
    try {
        std::string model;
        if (request.model) {
            model = *request.model;
        } else {
            model = co_await defaultModel(repo, request.downloadBase, request.modelToken,
                                          request.configName, request.endpoint);
        }
        const std::optional<TessaronCore::HubProgressHandler> noProgress;
        folder = co_await download(model, request.downloadBase, useBackgroundDownloadSession, repo,
                                   request.modelToken, request.endpoint, noProgress, httpClient);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw WhisperError(WhisperError::Case::modelsUnavailable,
                           "Model not found. Please check the model or repo name and try "
                           "again.\nError: " +
                               errorDescription(failure));
    co_return folder;
}

}  // namespace Murmora
