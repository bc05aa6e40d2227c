#pragma once

// Finds a speech model's files: first in a local model folder, then in the local copy of a
// model-hub repository, and downloads them when they are missing and downloading is allowed.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubHTTPClient.h"
#include "TessaronCore/Hub/HubProgress.h"
#include "TessaronCore/Models/ModelState.h"

namespace TessaronCore {

struct ModelDownloadConfig {
    ModelDownloadConfig(std::optional<std::string> downloadBase, std::string modelRepo,
                        std::optional<std::string> modelToken,
                        std::optional<std::string> modelFolder, bool useBackgroundSession,
                        std::string endpoint, std::string revision)
        : downloadBase(std::move(downloadBase)),
          modelRepo(std::move(modelRepo)),
          modelToken(std::move(modelToken)),
          modelFolder(std::move(modelFolder)),
          useBackgroundSession(useBackgroundSession),
          endpoint(std::move(endpoint)),
          revision(std::move(revision)) {}

    // Where the hub client keeps repositories; absent: the client's default.
    std::optional<std::string> downloadBase;
    std::string modelRepo;
    // Absent: the client's own lookup in the environment.
    std::optional<std::string> modelToken;
    // Searched before any repository.
    std::optional<std::string> modelFolder;
    bool useBackgroundSession = false;
    std::string endpoint;
    std::string revision;

    bool operator==(const ModelDownloadConfig&) const = default;
};

// A model's place in a repository (or below a local base folder): name, then version, then
// variant, each one folder.
struct ModelInfo {
    std::optional<std::string> version;
    std::optional<std::string> variant;
    std::string name;
    // Recorded for display only.
    ML::MLComputeUnits computeUnits = ML::MLComputeUnits::all;

    bool operator==(const ModelInfo&) const = default;

    // The present parts among name, version and variant, joined by "/".
    std::string description() const;
    std::string debugDescription() const;
    // name/(version or *)/(variant or *)/*
    std::string downloadPattern() const;
    std::filesystem::path modelURL(const std::filesystem::path& baseURL) const;
    // The folder that holds the model's `name` folder in `url`, or absent.
    std::optional<std::filesystem::path> findBaseFolder(const std::filesystem::path& url) const;
};

class ModelDownloaderError : public std::runtime_error {
  public:
    enum class Case { modelUnavailable };

    static ModelDownloaderError modelUnavailable(std::string message) {
        return ModelDownloaderError(Case::modelUnavailable, std::move(message));
    }

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }

  private:
    ModelDownloaderError(Case errorCase, std::string message)
        : std::runtime_error(message), case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

class ModelDownloader {
  public:
    using ModelStateCallback = std::function<void(ModelState state)>;

    // `httpClient` replaces the network for every hub client the downloader makes (tests).
    explicit ModelDownloader(ModelDownloadConfig config,
                             std::shared_ptr<HubHTTPClient> httpClient = nullptr);
    ModelDownloader(std::string endpoint, std::string repoId, std::optional<std::string> token,
                    std::string revision, bool useBackgroundSession);
    virtual ~ModelDownloader() = default;

    const ModelDownloadConfig& config() const { return config_; }

    // The repository's local folder once the model's files are there; in offline mode only what
    // is already on disk counts.
    virtual Async::Task<std::filesystem::path> downloadModel(
        ModelInfo modelInfo, std::optional<std::filesystem::path> downloadBase,
        std::optional<bool> useOfflineMode) const;
    virtual std::filesystem::path localRepoLocation(
        std::optional<std::filesystem::path> downloadBase) const;
    // The model file `modelName` (a stage's base name): from the model folder, else from the
    // local copy of the repository, else downloaded when `download` allows.
    virtual Async::Task<std::filesystem::path> resolveModel(
        std::string modelName, ModelInfo modelInfo,
        std::optional<std::filesystem::path> modelFolder,
        std::optional<std::filesystem::path> downloadBase, bool download,
        std::optional<ModelStateCallback> modelStateCallback) const;
    virtual Async::Task<std::string> resolveModelPath(
        std::string modelName, ModelInfo modelInfo,
        std::optional<std::filesystem::path> modelFolder,
        std::optional<std::filesystem::path> downloadBase, bool download,
        std::optional<ModelStateCallback> modelStateCallback) const;
    // The repository's local folder holding every file matching `patterns`: the local copy when
    // it has them, else downloaded when `download` allows.
    virtual Async::Task<std::filesystem::path> resolveRepo(
        std::vector<std::string> patterns, std::optional<std::filesystem::path> downloadBase,
        bool download, std::optional<HubProgressHandler> progressCallback) const;
    virtual Async::Task<std::vector<std::string>> fetchFilenames(
        std::vector<std::string> matching, std::optional<std::filesystem::path> downloadBase) const;
    virtual std::optional<std::filesystem::path> modelURLIfExists(
        const std::filesystem::path& folder, const std::string& name) const;

  private:
    HubApi hubClient(const std::optional<std::filesystem::path>& downloadBase,
                     std::optional<bool> useOfflineMode) const;
    std::optional<std::filesystem::path> chosenDownloadBase(
        const std::optional<std::filesystem::path>& argument) const;
    HubApi::Repo repo() const;
    // Whether every pattern names at least one entry in the local copy (see resolveRepo).
    bool localCopyHolds(const std::filesystem::path& folder,
                        const std::vector<std::string>& patterns) const;

    ModelDownloadConfig config_;
    std::shared_ptr<HubHTTPClient> httpClient_;
};

}  // namespace TessaronCore
