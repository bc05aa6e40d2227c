#pragma once

// The speech package's model store: makes sure a repository's required files are in the local
// models folder, downloads what is missing, checks each requested bundle is complete, loads it,
// and, through the recovery entry, wipes a folder whose bundles fail to validate or load and tries
// once more.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/ML/MLModel.h"
#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Models/ModelNames.h"

namespace Sonarith {

// Called on the calling thread for listing, file and load progress, and from the transfer for
// byte progress.
using DownloadProgressHandler = std::function<void(const DownloadProgress&)>;

using LoadedModels = std::map<std::string, std::shared_ptr<ML::MLModel>>;

struct ProgressReporter {
    DownloadProgressHandler handler;
    double downloadPhaseWeight = 0.5;

    // Fraction weight × min(1, (bytesBefore + bytes) / totalBytes) in the downloading phase of
    // file `fileIndex` of `fileCount`; nothing when the total is unknown (below 1).
    void reportBytes(std::int64_t bytes, std::int64_t bytesBefore, std::int64_t totalBytes,
                     std::int64_t fileIndex, std::int64_t fileCount) const;
};

// What a model load asks for.
struct ModelLoadRequest {
    Repo repo = Repo::diarizer;
    // The bundles to load, in load order.
    std::vector<std::string> modelNames;
    // The models folder (not the repository's folder).
    std::filesystem::path directory;
    ML::MLComputeUnits computeUnits = ML::MLComputeUnits::all;
    std::optional<std::string> variant;
    DownloadProgressHandler progressHandler;
    // The shared session when absent.
    std::optional<DownloadSessionConfiguration> sessionConfiguration;
};

namespace DownloadUtils {

// The file every complete bundle holds: the runtime's description of the model.
inline constexpr const char* bundleMarkerFileName = "model.json";

// $XDG_DATA_HOME/Sonarith/Models (~/.local/share when unset), plus the repository's folder name
// when one is given. Nothing is created.
std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo = std::nullopt);

// The blocking forms, for callers on a thread of their own; `isCancelled` is polled between and
// during transfers.
LoadedModels loadModelsBlocking(const ModelLoadRequest& request,
                                const CancellationCheck& isCancelled = {});
LoadedModels loadModelsWithAutoRecoveryBlocking(const ModelLoadRequest& request,
                                                const CancellationCheck& isCancelled = {});

// The same on a thread of their own, cancelled with the awaiting task.
Async::Task<LoadedModels> loadModels(ModelLoadRequest request);
Async::Task<LoadedModels> loadModelsWithAutoRecovery(ModelLoadRequest request);

void downloadRepo(const Repo& repo, const std::filesystem::path& directory,
                  const std::optional<std::string>& variant,
                  const std::set<std::string>& additionalFiles,
                  const DownloadProgressHandler& progressHandler,
                  const std::optional<DownloadSessionConfiguration>& sessionConfiguration,
                  const CancellationCheck& isCancelled = {});

// Throws DomainError of "NSCocoaErrorDomain": fileNoSuchFile when nothing is there,
// fileReadCorruptFile when it is no folder or lacks the bundle marker.
void validateModelBundle(const std::filesystem::path& bundle, const std::string& name);

// The names with nothing at folder/name, in ascending order; a bundle (".mlmodelc", ".mlpackage")
// counts as missing until it holds its marker, which the download writes last.
std::vector<std::string> missingFiles(const std::filesystem::path& folder,
                                      const std::set<std::string>& names);

// Removes the folder; logs and carries on when that fails.
void deleteCorruptedCache(const std::filesystem::path& folder);

// Whether a listed path is kept (files) or descended into (folders); see the store's listing.
bool shouldIncludeListedPath(const std::string& path, bool isDirectory,
                             const std::optional<std::string>& subPath,
                             const std::vector<std::string>& patterns);

}  // namespace DownloadUtils

}  // namespace Sonarith
