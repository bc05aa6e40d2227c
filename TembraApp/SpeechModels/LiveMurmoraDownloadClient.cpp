#include "TembraApp/SpeechModels/LiveMurmoraDownloadClient.h"

#include <unistd.h>

#include <system_error>

#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Files/PrivateFiles.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TessaronCore/Hub/BlockingWork.h"
#include "TessaronCore/Hub/HubApi.h"
#include "TessaronCore/Hub/HubClientError.h"

namespace TembraApp {

namespace fs = std::filesystem;
using TembraCore::DownloadProgress;
using TembraCore::MurmoraModel;

struct LiveMurmoraDownloadClient::Context {
    Context(TembraCore::ModelStorage storage, std::optional<std::string> endpoint,
            std::shared_ptr<TessaronCore::HubHTTPClient> http)
        : storage(std::move(storage)), endpoint(std::move(endpoint)), http(std::move(http)) {}

    TembraCore::ModelStorage storage;
    std::optional<std::string> endpoint;
    std::shared_ptr<TessaronCore::HubHTTPClient> http;
    TembraCore::TembraLogger log{"model"};
    // One per model: a transfer holds its model's for as long as it touches the staging folder,
    // so a transfer started while a cancelled one winds down waits for it.
    std::mutex stagingLocksGuard;
    std::map<std::string, std::shared_ptr<std::mutex>> stagingLocks;

    std::shared_ptr<std::mutex> stagingLock(const std::string& modelId) {
        std::lock_guard guard(stagingLocksGuard);
        auto& lock = stagingLocks[modelId];
        if (!lock)
            lock = std::make_shared<std::mutex>();
        return lock;
    }

    TessaronCore::HubApi hub(const fs::path& downloadBase) const {
        return TessaronCore::HubApi(downloadBase, std::nullopt, endpoint, false, false, http);
    }
};

namespace {

using Blob = TessaronCore::HubApi::BlobSibling;

// A checkpoint larger than this many times its catalogued size is refused before any byte moves.
constexpr std::int64_t listedSizeAllowance = 4;
constexpr std::int64_t smallestAllowedTotal = 256LL * 1024 * 1024;

void throwIfCancelled(const std::function<bool()>& isCancelled) {
    if (isCancelled())
        throw Async::CancellationError();
}

// Sound when it has the listed size and, where the hub lists one, the listed content hash.
bool stagedFileIsSound(const fs::path& file, const Blob& blob) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (error || !fs::is_regular_file(status))
        return false;
    if (blob.size && static_cast<std::int64_t>(fs::file_size(file, error)) != *blob.size)
        return false;
    if (error)
        return false;
    return !blob.sha256 || TembraCore::Sha256Verifier::verify(file, *blob.sha256);
}

std::vector<Blob> wantedFiles(const std::vector<Blob>& listing, const MurmoraModel& model) {
    std::vector<Blob> wanted;
    const auto find = [&](const std::string& name) -> const Blob* {
        for (const auto& blob : listing) {
            if (blob.name == name)
                return &blob;
        }
        return nullptr;
    };
    for (const auto& name : LiveMurmoraDownloadClient::requiredFiles()) {
        const Blob* blob = find(name);
        if (!blob)
            throw fs::filesystem_error("the hub does not list " + name + " for " + model.modelId,
                                       std::make_error_code(std::errc::no_such_file_or_directory));
        wanted.push_back(*blob);
    }
    for (const auto& name : LiveMurmoraDownloadClient::optionalFiles()) {
        if (const Blob* blob = find(name))
            wanted.push_back(*blob);
    }
    std::int64_t total = 0;
    const std::int64_t allowed = std::max(
        smallestAllowedTotal, listedSizeAllowance * std::max<std::int64_t>(model.approxBytes, 0));
    for (const auto& blob : wanted) {
        if (!blob.size)
            throw TessaronCore::HubClientError(TessaronCore::HubClientError::Kind::parse,
                                               "the hub lists no size for " + blob.name);
        total += *blob.size;
        if (total > allowed)
            throw TessaronCore::HubClientError(TessaronCore::HubClientError::Kind::parse,
                                               "the listed files of " + model.modelId + " exceed " +
                                                   std::to_string(allowed) + " bytes");
    }
    return wanted;
}

// Moves `incoming` to `destination`, keeping the previous folder until the new one is in place; a
// failed move puts the previous folder back.
void installFolder(const fs::path& incoming, const fs::path& destination) {
    std::error_code error;
    const bool hadPrevious = fs::exists(fs::symlink_status(destination, error));
    const fs::path previous =
        destination.parent_path() /
        ("." + destination.filename().string() + ".previous-" + TembraCore::uniqueFileTag());
    if (hadPrevious)
        fs::rename(destination, previous);
    try {
        fs::rename(incoming, destination);
    } catch (...) {
        if (hadPrevious)
            fs::rename(previous, destination, error);
        throw;
    }
    if (hadPrevious)
        fs::remove_all(previous, error);
}

}  // namespace

const std::vector<std::string>& LiveMurmoraDownloadClient::requiredFiles() {
    static const std::vector<std::string> files = {"config.json", "model.safetensors",
                                                   "tokenizer.json"};
    return files;
}

const std::vector<std::string>& LiveMurmoraDownloadClient::optionalFiles() {
    static const std::vector<std::string> files = {"generation_config.json",
                                                   "tokenizer_config.json"};
    return files;
}

LiveMurmoraDownloadClient::LiveMurmoraDownloadClient(
    TembraCore::ModelStorage storage, std::optional<std::string> endpoint,
    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient)
    : context_(std::make_shared<Context>(std::move(storage), std::move(endpoint),
                                         std::move(httpClient))) {}

Async::Task<TembraCore::ModelAvailability> LiveMurmoraDownloadClient::availability(
    MurmoraModel model) {
    std::function<TembraCore::ModelAvailability()> probe = [context = context_, model] {
        const auto hub = context->hub(context->storage.rootFolder() / stagingFolderName);
        try {
            hub.listBlobSiblings(TessaronCore::HubApi::Repo{model.tokenizerRepo()}, revision,
                                 requiredFiles());
            return TembraCore::ModelAvailability::available;
        } catch (const TessaronCore::HubClientError& error) {
            if (error.kind() == TessaronCore::HubClientError::Kind::resourceNotFound)
                return TembraCore::ModelAvailability::unknownModel;
        } catch (...) {
        }
        context->log.warn("murmora availability probe failed (offline?) for " + model.modelId);
        return TembraCore::ModelAvailability::unreachable;
    };
    const auto answer = co_await TessaronCore::runBlocking(std::move(probe));
    co_return answer;
}

void LiveMurmoraDownloadClient::transfer(const Context& context, const MurmoraModel& model,
                                         const std::function<bool()>& isCancelled,
                                         const std::function<void(DownloadProgress)>& report) {
    context.storage.prepareRoot();
    const fs::path root = context.storage.rootFolder();
    const fs::path staging = root / stagingFolderName / model.modelId;
    fs::create_directories(staging);
    const auto hub = context.hub(staging);
    const TessaronCore::HubApi::Repo repo{model.tokenizerRepo()};
    std::vector<std::string> names = requiredFiles();
    names.insert(names.end(), optionalFiles().begin(), optionalFiles().end());
    const auto wanted =
        wantedFiles(hub.listBlobSiblings(repo, revision, names, isCancelled), model);
    const fs::path staged = hub.localRepoLocation(repo);

    std::int64_t total = 0;
    for (const auto& blob : wanted)
        total += *blob.size;
    std::int64_t done = 0;
    for (const auto& blob : wanted) {
        throwIfCancelled(isCancelled);
        const fs::path file = TessaronCore::HubApi::localFilePath(staged, blob.name);
        if (!stagedFileIsSound(file, blob)) {
            std::error_code ignored;
            fs::remove(file, ignored);
            hub.snapshotBlocking(repo, revision, {blob.name}, {}, isCancelled);
            if (blob.sha256 && !TembraCore::Sha256Verifier::verify(file, *blob.sha256)) {
                fs::remove(file, ignored);
                throw TembraCore::ModelChecksumMismatchError(
                    blob.name + " of " + model.modelId + " disagrees with the hub's content hash");
            }
            if (!stagedFileIsSound(file, blob))
                throw TessaronCore::HubClientError(
                    TessaronCore::HubClientError::Kind::incompleteDownload,
                    blob.name + " of " + model.modelId + " does not have its listed size");
        }
        done += *blob.size;
        report(DownloadProgress{done, total});
    }
    throwIfCancelled(isCancelled);

    // The model folder holds exactly the listed files, whatever else the staging folder kept.
    const fs::path incoming =
        root / ("." + model.modelId + ".incoming-" + TembraCore::uniqueFileTag());
    try {
        fs::create_directories(incoming);
        for (const auto& blob : wanted) {
            const fs::path target = TessaronCore::HubApi::localFilePath(incoming, blob.name);
            fs::create_directories(target.parent_path());
            fs::rename(TessaronCore::HubApi::localFilePath(staged, blob.name), target);
        }
        installFolder(incoming, context.storage.folder(model));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

TembraCore::DownloadProgressStream LiveMurmoraDownloadClient::download(const MurmoraModel& model,
                                                                       std::int64_t resumingFrom) {
    Async::Channel<DownloadProgress> channel;
    std::lock_guard guard(lock_);
    const auto running = activeTasks_.find(model.modelId);
    // A transfer cancelled and still winding down does not count: the new one waits for it.
    if (running != activeTasks_.end() && !running->second.isFinished() &&
        !running->second.isCancelled()) {
        channel.finish(std::make_exception_ptr(ModelDownloadInFlightError(model.modelId)));
        return TembraCore::DownloadProgressStream(channel, {});
    }
    auto work = [context = context_, model, channel]() -> Async::Task<void> {
        const Async::TaskContext task = co_await Async::currentContext();
        std::function<bool()> isCancelled = [state = task.cancellation] {
            return state && state->isCancelled();
        };
        std::function<int()> job = [context, model, channel, isCancelled] {
            const auto staging = context->stagingLock(model.modelId);
            std::lock_guard holdStaging(*staging);
            try {
                transfer(*context, model, isCancelled,
                         [&channel](DownloadProgress progress) { channel.yield(progress); });
                channel.finish();
            } catch (...) {
                const auto error = std::current_exception();
                bool cancelled = isCancelled();
                try {
                    std::rethrow_exception(error);
                } catch (const Async::CancellationError&) {
                    cancelled = true;
                } catch (...) {
                }
                if (cancelled) {
                    channel.finish(std::make_exception_ptr(Async::CancellationError()));
                } else {
                    context->log.error("murmora download failed for " + model.modelId + " — " +
                                       TembraCore::diagnosticDescription(error));
                    channel.finish(error);
                }
            }
            return 0;
        };
        co_await TessaronCore::runBlocking(std::move(job));
    };
    auto handle = Async::spawn(Async::ThreadPool::shared(), std::move(work));
    activeTasks_.insert_or_assign(model.modelId, handle);
    channel.onTermination([handle](Async::Termination) { handle.cancel(); });
    return TembraCore::DownloadProgressStream(channel, [handle] { handle.cancel(); });
}

Async::Task<void> LiveMurmoraDownloadClient::cancelDownload(MurmoraModel model) {
    std::optional<Async::TaskHandle<void>> removed;
    {
        std::lock_guard guard(lock_);
        const auto entry = activeTasks_.find(model.modelId);
        if (entry != activeTasks_.end()) {
            removed = entry->second;
            activeTasks_.erase(entry);
        }
    }
    if (removed)
        removed->cancel();
    co_return;
}

Async::Task<TembraCore::LocalModelState> LiveMurmoraDownloadClient::localState(MurmoraModel model) {
    if (context_->storage.hasContents(model))
        co_return TembraCore::LocalModelState::present();
    const std::int64_t bytes = context_->storage.bytesOnDisk(model);
    co_return bytes > 0 ? TembraCore::LocalModelState::partial(bytes)
                        : TembraCore::LocalModelState::absent();
}

}  // namespace TembraApp
