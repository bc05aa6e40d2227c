#include "Sonarith/Download/ModelStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Platform/Async/Cancellation.h"
#include "Sonarith/Download/FileDownload.h"
#include "Sonarith/Download/HFTreeLister.h"
#include "Sonarith/Download/RetryPolicy.h"
#include "Sonarith/Utilities/SystemInfo.h"
#include "TessaronCore/Hub/BlockingWork.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace Sonarith {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool anyPatternMatches(const std::string& path, const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns) {
        if (startsWith(path, pattern))
            return true;
    }
    return false;
}

bool isPatternAncestor(const std::string& path, const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns) {
        if (startsWith(pattern, path + "/"))
            return true;
    }
    return false;
}

bool isBundleName(const std::string& name) {
    return endsWith(name, ".mlmodelc") || endsWith(name, ".mlpackage");
}

bool isBundleMarker(const RemoteFile& file) {
    const fs::path path(file.path);
    return path.filename() == DownloadUtils::bundleMarkerFileName &&
           isBundleName(path.parent_path().filename().string());
}

void report(const DownloadProgressHandler& handler, double fraction, DownloadPhase phase) {
    if (handler)
        handler(DownloadProgress{fraction, std::move(phase)});
}

bool isInsideFolder(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Where every listed file goes, checked before anything is written: a listed path becomes a local
// path only through the hub client's checks, and must stay inside the repository folder even
// through symbolic links already there.
std::vector<fs::path> destinationsOf(const std::vector<RemoteFile>& files,
                                     const std::optional<std::string>& subPath,
                                     const fs::path& repoFolder) {
    std::vector<fs::path> destinations;
    const fs::path realFolder = fs::weakly_canonical(repoFolder);
    for (const auto& file : files) {
        std::string relative = file.path;
        if (subPath && startsWith(relative, *subPath + "/"))
            relative = relative.substr(subPath->size() + 1);
        fs::path destination = TessaronCore::HubApi::localFilePath(repoFolder, relative);
        if (!isInsideFolder(fs::weakly_canonical(destination), realFolder))
            throw TessaronCore::HubClientError(
                TessaronCore::HubClientError::Kind::unsafeFileName,
                "Refusing file name \"" + file.path + "\": outside the repository folder");
        destinations.push_back(std::move(destination));
    }
    return destinations;
}

std::string elapsedMilliseconds(std::chrono::steady_clock::time_point start) {
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", milliseconds);
    return text;
}

// Failures that a fresh copy of the repository can mend: a bundle that does not validate or does
// not load. Network, rate-limit and offline failures keep what is on disk for the next try.
bool mendedByFreshCopy(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& failure) {
        return failure.domain() == DomainError::cocoaDomain &&
               (failure.code() == DomainError::fileNoSuchFile ||
                failure.code() == DomainError::fileReadCorruptFile);
    } catch (const ML::MLModelError&) {
        return true;
    } catch (...) {
        return false;
    }
}

CancellationCheck checkOf(const std::shared_ptr<Async::CancellationState>& state) {
    return [state] { return state && state->isCancelled(); };
}

void throwIfCancelled(const CancellationCheck& isCancelled) {
    if (isCancelled && isCancelled())
        throw Async::CancellationError();
}

}  // namespace

void ProgressReporter::reportBytes(std::int64_t bytes, std::int64_t bytesBefore,
                                   std::int64_t totalBytes, std::int64_t fileIndex,
                                   std::int64_t fileCount) const {
    std::int64_t done = 0;
    if (__builtin_add_overflow(bytesBefore, bytes, &done))
        std::terminate();
    if (totalBytes < 1 || !handler)
        return;
    const double fraction =
        std::min(1.0, static_cast<double>(done) / static_cast<double>(totalBytes));
    handler(DownloadProgress{downloadPhaseWeight * fraction,
                             DownloadPhase::downloading(fileIndex, fileCount)});
}

fs::path DownloadUtils::defaultModelsDirectory(const std::optional<Repo>& repo) {
    fs::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        base = fs::path(home) / ".local" / "share";
    fs::path folder = base / "Sonarith" / "Models";
    if (repo)
        folder /= repo->folderName();
    return folder;
}

bool DownloadUtils::shouldIncludeListedPath(const std::string& path, bool isDirectory,
                                            const std::optional<std::string>& subPath,
                                            const std::vector<std::string>& patterns) {
    if (isDirectory && subPath)
        return path == *subPath || startsWith(path, *subPath + "/") ||
               anyPatternMatches(path, patterns) || isPatternAncestor(path, patterns);
    if (isDirectory)
        return patterns.empty() || anyPatternMatches(path, patterns) ||
               isPatternAncestor(path, patterns);
    if (subPath)
        return startsWith(path, *subPath + "/") &&
               (patterns.empty() || anyPatternMatches(path, patterns) || endsWith(path, ".json") ||
                endsWith(path, ".model") || endsWith(path, ".bin"));
    return patterns.empty() || anyPatternMatches(path, patterns) || endsWith(path, ".json") ||
           endsWith(path, ".txt");
}

void DownloadUtils::validateModelBundle(const fs::path& bundle, const std::string& name) {
    std::error_code error;
    const auto status = fs::status(bundle, error);
    if (!fs::exists(status))
        throw DomainError(DomainError::cocoaDomain, DomainError::fileNoSuchFile,
                          "Model file not found: " + name, bundle.string());
    if (!fs::is_directory(status))
        throw DomainError(DomainError::cocoaDomain, DomainError::fileReadCorruptFile,
                          "Model path is not a directory: " + name, bundle.string());
    const fs::path marker = bundle / bundleMarkerFileName;
    if (!fs::exists(marker, error)) {
        downloadLogger().error(std::string("Missing ") + bundleMarkerFileName + " in " + name);
        throw DomainError(DomainError::cocoaDomain, DomainError::fileReadCorruptFile,
                          std::string("Missing ") + bundleMarkerFileName + " in model: " + name,
                          marker.string());
    }
}

std::vector<std::string> DownloadUtils::missingFiles(const fs::path& folder,
                                                     const std::set<std::string>& names) {
    std::vector<std::string> missing;
    for (const auto& name : names) {
        std::error_code error;
        const bool present = isBundleName(name)
                                 ? fs::exists(folder / name / bundleMarkerFileName, error)
                                 : fs::exists(folder / name, error);
        if (!present)
            missing.push_back(name);
    }
    return missing;
}

void DownloadUtils::deleteCorruptedCache(const fs::path& folder) {
    std::error_code error;
    const auto removed = fs::remove_all(folder, error);
    if (!error) {
        if (removed > 0)
            downloadLogger().info("Successfully deleted corrupted cache at " + folder.string());
        return;
    }
    if (error == std::errc::no_such_file_or_directory)
        return;
    downloadLogger().warning("Failed to delete cache: " + error.message());
    downloadLogger().info("Will attempt to overwrite during re-download");
}

void DownloadUtils::downloadRepo(
    const Repo& repo, const fs::path& directory, const std::optional<std::string>& variant,
    const std::set<std::string>& additionalFiles, const DownloadProgressHandler& progressHandler,
    const std::optional<DownloadSessionConfiguration>& sessionConfiguration,
    const CancellationCheck& isCancelled) {
    const AppLogger& logger = downloadLogger();
    logger.info("Downloading " + repo.folderName() + " from HuggingFace...");
    const DownloadSessionConfiguration& session =
        sessionConfiguration ? *sessionConfiguration : sharedSession();
    const fs::path repoFolder = directory / repo.folderName();
    fs::create_directories(repoFolder);

    std::set<std::string> required = ModelNames::getRequiredModelNames(repo, variant);
    required.insert(additionalFiles.begin(), additionalFiles.end());
    const auto subPath = repo.subPath();
    std::vector<std::string> patterns;
    for (const auto& name : required)
        patterns.push_back(subPath ? *subPath + "/" + name + "/" : name + "/");

    report(progressHandler, 0, DownloadPhase::listing());
    const HFTreeLister::Fetch fetch = [&](const std::string& url) {
        return HFTreeLister::fetchPage(url, session, isCancelled);
    };
    std::vector<RemoteFile> files = HFTreeLister::listTree(
        repo.remotePath(), subPath.value_or(""),
        [&](const std::string& path, bool isDirectory) {
            return shouldIncludeListedPath(path, isDirectory, subPath, patterns);
        },
        fetch);

    if (subPath) {
        std::set<std::string> listedNames;
        for (const auto& file : files)
            listedNames.insert(fs::path(file.path).filename().string());
        std::set<std::string> wanted;
        for (const auto& name : required) {
            if (!endsWith(name, ".mlmodelc") && !endsWith(name, ".mlpackage") &&
                !listedNames.count(fs::path(name).filename().string()))
                wanted.insert(name);
        }
        if (!wanted.empty()) {
            const auto found = HFTreeLister::listTree(
                repo.remotePath(), "",
                [&](const std::string& path, bool isDirectory) {
                    return !isDirectory && wanted.count(fs::path(path).filename().string()) > 0;
                },
                fetch);
            files.insert(files.end(), found.begin(), found.end());
        }
    }

    // A bundle's marker arrives after the rest of the bundle, so a bundle cut short by a failure
    // is never taken for a complete one.
    std::stable_partition(files.begin(), files.end(),
                          [](const RemoteFile& file) { return !isBundleMarker(file); });
    logger.info("Found " + std::to_string(files.size()) + " files to download");
    const auto destinations = destinationsOf(files, subPath, repoFolder);
    std::int64_t totalBytes = 0;
    for (const auto& file : files)
        totalBytes += std::max<std::int64_t>(0, file.size);

    const auto count = static_cast<std::int64_t>(files.size());
    std::int64_t bytesBefore = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        throwIfCancelled(isCancelled);
        const RemoteFile& file = files[static_cast<std::size_t>(i)];
        ByteProgressHandler onProgress;
        if (progressHandler) {
            onProgress = [reporter = ProgressReporter{progressHandler, 0.5}, bytesBefore,
                          totalBytes, i, count](std::int64_t written, std::int64_t) {
                reporter.reportBytes(written, bytesBefore, totalBytes, i, count);
            };
        }
        const auto outcome =
            downloadFile(file, repo.remotePath(), destinations[static_cast<std::size_t>(i)], true,
                         sessionConfiguration, onProgress, isCancelled);
        bytesBefore += std::max<std::int64_t>(0, file.size);
        if (outcome != FileDownloadOutcome::transferred)
            continue;
        if ((i + 1) % 10 == 0 || i + 1 == count)
            logger.info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) +
                        " files");
        const double fraction =
            totalBytes < 1
                ? static_cast<double>(i + 1) / static_cast<double>(count)
                : std::min(1.0, static_cast<double>(bytesBefore) / static_cast<double>(totalBytes));
        report(progressHandler, 0.5 * fraction, DownloadPhase::downloading(i + 1, count));
    }

    const auto missing = missingFiles(repoFolder, required);
    if (!missing.empty())
        throw DownloadError::modelNotFound(missing.front());
    logger.info("Downloaded all required models for " + repo.folderName());
}

LoadedModels DownloadUtils::loadModelsBlocking(const ModelLoadRequest& request,
                                               const CancellationCheck& isCancelled) {
    const AppLogger& logger = downloadLogger();
    fs::create_directories(request.directory);
    const fs::path repoFolder = request.directory / request.repo.folderName();
    const auto& required = ModelNames::getRequiredModelNames(request.repo, request.variant);
    std::set<std::string> allNames = required;
    std::set<std::string> extra;
    for (const auto& name : request.modelNames) {
        allNames.insert(name);
        if (!required.count(name))
            extra.insert(name);
    }
    if (missingFiles(repoFolder, allNames).empty()) {
        logger.info("Found " + request.repo.folderName() + " locally, no download needed");
        report(request.progressHandler, 0.5, DownloadPhase::downloading(0, 0));
    } else {
        logger.info("Models not found in cache at " + repoFolder.string());
        downloadRepo(request.repo, request.directory, request.variant, extra,
                     request.progressHandler, request.sessionConfiguration, isCancelled);
    }

    const ML::MLModelConfiguration configuration =
        MLModelConfigurationUtils::defaultConfiguration(request.computeUnits);
    LoadedModels models;
    const auto n = static_cast<double>(request.modelNames.size());
    for (std::size_t i = 0; i < request.modelNames.size(); ++i) {
        throwIfCancelled(isCancelled);
        const std::string& name = request.modelNames[i];
        const fs::path bundle = repoFolder / name;
        validateModelBundle(bundle, name);
        report(request.progressHandler, 0.5 + static_cast<double>(i) * 0.5 / n,
               DownloadPhase::compiling(name));
        const auto start = std::chrono::steady_clock::now();
        models[name] = ML::MLModel::load(bundle.string(), configuration);
        logger.info("Compiled model " + name + " in " + elapsedMilliseconds(start) +
                    " ms :: " + SystemInfo::summary());
    }
    report(request.progressHandler, 1.0, DownloadPhase::compiling(""));
    return models;
}

LoadedModels DownloadUtils::loadModelsWithAutoRecoveryBlocking(
    const ModelLoadRequest& request, const CancellationCheck& isCancelled) {
    const AppLogger& logger = downloadLogger();
    SystemInfoReporter::shared().logOnce(logger);
    std::exception_ptr failure;
    try {
        return loadModelsBlocking(request, isCancelled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCancellation(failure)) {
        logger.info("Load cancelled; preserving model cache. " + describeError(failure));
        std::rethrow_exception(failure);
    }
    logger.warning("First load failed: " + describeError(failure));
    if (mendedByFreshCopy(failure)) {
        logger.info("Deleting cache and re-downloading…");
        deleteCorruptedCache(request.directory / request.repo.folderName());
    }
    return loadModelsBlocking(request, isCancelled);
}

Async::Task<LoadedModels> DownloadUtils::loadModels(ModelLoadRequest request) {
    const Async::TaskContext context = co_await Async::currentContext();
    std::function<LoadedModels()> work = [request = std::move(request),
                                          isCancelled = checkOf(context.cancellation)] {
        return loadModelsBlocking(request, isCancelled);
    };
    LoadedModels models = co_await TessaronCore::runBlocking(std::move(work));
    co_return models;
}

Async::Task<LoadedModels> DownloadUtils::loadModelsWithAutoRecovery(ModelLoadRequest request) {
    const Async::TaskContext context = co_await Async::currentContext();
    std::function<LoadedModels()> work = [request = std::move(request),
                                          isCancelled = checkOf(context.cancellation)] {
        return loadModelsWithAutoRecoveryBlocking(request, isCancelled);
    };
    LoadedModels models = co_await TessaronCore::runBlocking(std::move(work));
    co_return models;
}

}  // namespace Sonarith
