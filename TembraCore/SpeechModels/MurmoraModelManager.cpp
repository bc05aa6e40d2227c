#include "TembraCore/SpeechModels/MurmoraModelManager.h"

#include <sys/statvfs.h>

#include <chrono>
#include <limits>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Errors/DiagnosticDescription.h"

namespace TembraCore {

namespace fs = std::filesystem;

namespace {

std::string shortDigest(const std::string& digest) {
    return digest.substr(0, 12);
}

std::int64_t uptimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MurmoraModelManager::EventStream::EventStream(Async::Channel<Event> channel,
                                              std::function<void()> onDrop)
    : channel_(std::move(channel)), dropper_(std::make_shared<Dropper>(std::move(onDrop))) {}

std::shared_ptr<MurmoraModelManager> MurmoraModelManager::create(
    std::shared_ptr<MurmoraDownloadClient> client,
    std::shared_ptr<MurmoraDownloadStateRepository> repository, ModelStorage storage,
    ModelSelector selector, std::shared_ptr<TranscriptionModelChoiceStore> choice,
    std::vector<MurmoraModel> catalog, FreeSpaceProvider freeSpace) {
    return std::shared_ptr<MurmoraModelManager>(new MurmoraModelManager(
        std::move(client), std::move(repository), std::move(storage), std::move(selector),
        std::move(choice), std::move(catalog), std::move(freeSpace)));
}

MurmoraModelManager::MurmoraModelManager(std::shared_ptr<MurmoraDownloadClient> client,
                                         std::shared_ptr<MurmoraDownloadStateRepository> repository,
                                         ModelStorage storage, ModelSelector selector,
                                         std::shared_ptr<TranscriptionModelChoiceStore> choice,
                                         std::vector<MurmoraModel> catalog,
                                         FreeSpaceProvider freeSpace)
    : client_(std::move(client)),
      repository_(std::move(repository)),
      storage_(std::move(storage)),
      selector_(std::move(selector)),
      catalog_(std::move(catalog)),
      choice_(std::move(choice)),
      freeSpaceProvider_(freeSpace ? std::move(freeSpace) : FreeSpaceProvider(defaultFreeSpace)) {}

std::optional<std::int64_t> MurmoraModelManager::defaultFreeSpace(const fs::path& folder) {
    fs::path probe = folder;
    std::error_code error;
    while (!probe.empty() && !fs::exists(probe, error)) {
        if (probe == probe.parent_path())
            return std::nullopt;
        probe = probe.parent_path();
    }
    struct statvfs volume {};
    if (probe.empty() || ::statvfs(probe.c_str(), &volume) != 0)
        return std::nullopt;
    const auto bytes = static_cast<unsigned long long>(volume.f_bavail) *
                       static_cast<unsigned long long>(volume.f_frsize);
    const auto largest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > largest ? largest : bytes);
}

// MARK: rows and events

std::optional<MurmoraDownloadState> MurmoraModelManager::readRow(const std::string& modelId) const {
    try {
        return repository_->state(modelId);
    } catch (...) {
        return std::nullopt;
    }
}

MurmoraDownloadState MurmoraModelManager::rowOrFresh(const std::string& modelId) const {
    if (auto row = readRow(modelId))
        return *row;
    MurmoraDownloadState fresh;
    fresh.modelId = modelId;
    return fresh;
}

std::string MurmoraModelManager::rowStatus(const std::string& modelId) const {
    const auto row = readRow(modelId);
    return row ? row->status : std::string();
}

void MurmoraModelManager::writeRow(const MurmoraDownloadState& row, const DownloadState& state) {
    try {
        repository_->insert(row);
    } catch (const std::exception& error) {
        // The event still goes out, but a state that never reached the disk must be visible.
        log_.error("model " + row.modelId + " row write failed state=" + state.description() +
                   " reason=" + diagnosticDescription(error));
    }
}

DownloadState MurmoraModelManager::record(const MurmoraModel& model, DownloadState state,
                                          bool resetProgress, bool resetRetries) {
    MurmoraDownloadState row = rowOrFresh(model.modelId);
    row.status = std::string(storedText(state.status()));
    if (!model.expectedSha256.empty())
        row.expectedSha256 = model.expectedSha256;
    if (const auto* disk = std::get_if<DownloadState::DiskInsufficient>(&state.value))
        row.bytesTotal = disk->neededBytes;
    if (const auto* progress = std::get_if<DownloadState::Downloading>(&state.value)) {
        row.bytesDownloaded = progress->bytesDownloaded;
        row.bytesTotal = progress->bytesTotal;
    }
    if (const auto* paused = std::get_if<DownloadState::Paused>(&state.value))
        row.bytesDownloaded = paused->bytesDownloaded;
    if (resetProgress && state.status() == DownloadStatus::notDownloaded) {
        row.bytesDownloaded = 0;
        row.bytesTotal.reset();
        row.computedSha256.reset();
        row.lastError.reset();
    }
    if (resetRetries)
        row.retryCount = 0;
    writeRow(row, state);
    broadcast(Event{model.modelId, state});
    return state;
}

DownloadState MurmoraModelManager::failModel(const MurmoraModel& model,
                                             const TembraError::Transcription& error,
                                             DownloadStatus status) {
    MurmoraDownloadState row = rowOrFresh(model.modelId);
    row.status = std::string(storedText(status));
    row.lastError = DownloadErrorTag::tag(error);
    const DownloadState state = status == DownloadStatus::notDownloaded
                                    ? DownloadState::notDownloaded()
                                    : DownloadState::failed(TembraError(error));
    writeRow(row, state);
    broadcast(Event{model.modelId, state});
    return state;
}

DownloadState MurmoraModelManager::pauseAtStoredOffset(const MurmoraModel& model,
                                                       std::int64_t fallback) {
    const auto row = readRow(model.modelId);
    return record(model, DownloadState::paused(row ? row->bytesDownloaded : fallback));
}

void MurmoraModelManager::purge(const MurmoraModel& model, const std::string& tag) {
    provenFingerprints_.erase(model.modelId);
    MurmoraDownloadState row = rowOrFresh(model.modelId);
    row.status = std::string(storedText(DownloadStatus::notDownloaded));
    row.bytesDownloaded = 0;
    row.bytesTotal.reset();
    row.computedSha256.reset();
    row.lastError = tag;
    const DownloadState state = DownloadState::notDownloaded();
    writeRow(row, state);
    broadcast(Event{model.modelId, state});
}

void MurmoraModelManager::recordProvenFingerprint(const MurmoraModel& model,
                                                  const std::optional<FolderFingerprint>& before) {
    std::optional<FolderFingerprint> after;
    try {
        after = FolderFingerprint::capture(storage_.folder(model));
    } catch (...) {
    }
    if (!after || !before || *after != *before) {
        provenFingerprints_.erase(model.modelId);
        return;
    }
    provenFingerprints_[model.modelId] = std::move(*after);
}

std::optional<std::string> MurmoraModelManager::expectedDigest(const MurmoraModel& model) const {
    if (!model.expectedSha256.empty())
        return model.expectedSha256;
    const auto row = readRow(model.modelId);
    if (!row || !row->expectedSha256 || row->expectedSha256->empty())
        return std::nullopt;
    return row->expectedSha256;
}

bool MurmoraModelManager::isCancelling(const std::string& modelId) const {
    return cancelledModels_.count(modelId) > 0;
}

void MurmoraModelManager::broadcast(const Event& event) {
    for (const auto& entry : subscribers_)
        entry.second.yield(event);
}

void MurmoraModelManager::registerSubscriber(Async::Channel<Event> channel,
                                             const std::shared_ptr<SubscriberTokenBox>& box) {
    const int token = nextSubscriberToken_++;
    subscribers_.emplace(token, std::move(channel));
    box->token = token;
}

void MurmoraModelManager::unregisterSubscriber(const std::shared_ptr<SubscriberTokenBox>& box) {
    if (box->token)
        subscribers_.erase(*box->token);
}

MurmoraModelManager::EventStream MurmoraModelManager::makeStream(
    Async::Channel<Event> channel, const std::shared_ptr<SubscriberTokenBox>& box) {
    std::weak_ptr<MurmoraModelManager> weak = weak_from_this();
    auto unregisterLater = [weak, box] {
        auto self = weak.lock();
        if (!self)
            return;
        Async::spawn(Async::ThreadPool::shared(), [self, box]() -> Async::Task<void> {
            co_await self->enter();
            self->unregisterSubscriber(box);
        });
    };
    channel.onTermination([unregisterLater](Async::Termination) { unregisterLater(); });
    return EventStream(std::move(channel), unregisterLater);
}

Async::Task<MurmoraModelManager::EventStream> MurmoraModelManager::subscribe() {
    co_await enter();
    auto box = std::make_shared<SubscriberTokenBox>();
    Async::Channel<Event> channel;
    registerSubscriber(channel, box);
    co_return makeStream(channel, box);
}

MurmoraModelManager::EventStream MurmoraModelManager::events() {
    auto box = std::make_shared<SubscriberTokenBox>();
    Async::Channel<Event> channel;
    auto self = shared_from_this();
    Async::spawn(Async::ThreadPool::shared(), [self, channel, box]() -> Async::Task<void> {
        co_await self->enter();
        self->registerSubscriber(channel, box);
    });
    return makeStream(channel, box);
}

// MARK: queries

Async::Task<DownloadState> MurmoraModelManager::state(MurmoraModel model) {
    co_await enter();
    std::optional<MurmoraDownloadState> row;
    try {
        row = repository_->state(model.modelId);
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
    if (!row || !downloadStatusFromText(row->status))
        co_return DownloadState::notDownloaded();
    co_return DownloadStateMachine::state(*row);
}

std::vector<MurmoraModel> MurmoraModelManager::chosenFirstCatalog() const {
    return ModelInUse::chosenFirst(catalog_, choice_->chosenModelId());
}

Async::Task<std::optional<MurmoraModel>> MurmoraModelManager::firstVerifiedModel() {
    co_await enter();
    for (const auto& model : chosenFirstCatalog()) {
        if (rowStatus(model.modelId) == storedText(DownloadStatus::verified))
            co_return model;
    }
    co_return std::nullopt;
}

Async::Task<ModelPresence> MurmoraModelManager::presence() {
    co_await enter();
    ModelPresence presence;
    presence.recommendedTier = selector_.choose(ModelTier::balanced);
    for (const auto& model : chosenFirstCatalog()) {
        if (rowStatus(model.modelId) != storedText(DownloadStatus::verified))
            continue;
        const bool trusted = co_await revalidate(model);
        if (trusted) {
            presence.readyModel = model;
            break;
        }
    }
    co_return presence;
}

Async::Task<bool> MurmoraModelManager::isReady(MurmoraModel model) {
    co_await enter();
    if (rowStatus(model.modelId) != storedText(DownloadStatus::verified))
        co_return false;
    const bool trusted = co_await revalidate(model);
    co_return trusted;
}

Async::Task<bool> MurmoraModelManager::use(MurmoraModel model) {
    co_await enter();
    std::optional<MurmoraModel> known;
    for (const auto& row : catalog_) {
        if (row.modelId == model.modelId)
            known = row;
    }
    if (!known || rowStatus(model.modelId) != storedText(DownloadStatus::verified)) {
        log_.warn("model " + model.modelId + " use refused (not a verified catalog model)");
        co_return false;
    }
    try {
        choice_->setChosenModelId(known->modelId);
    } catch (const std::exception& error) {
        log_.warn("model " + model.modelId + " use failed reason=" + diagnosticDescription(error));
        co_return false;
    }
    log_.info("model " + model.modelId + " chosen for transcription");
    broadcast(Event{model.modelId, DownloadState::verified()});
    co_return true;
}

// MARK: download, pause, resume, cancel

Async::Task<DownloadState> MurmoraModelManager::download(MurmoraModel model) {
    co_await enter();
    const std::string id = model.modelId;
    if (inFlight_.count(id) > 0) {
        log_.info("model " + id + " download already in flight; not started twice");
        auto row = readRow(id);
        if (!row || !downloadStatusFromText(row->status))
            co_return DownloadState::notDownloaded();
        co_return DownloadStateMachine::state(*row);
    }
    inFlight_.insert(id);
    pausedModels_.erase(id);
    cancelledModels_.erase(id);

    DownloadState reached = DownloadState::notDownloaded();
    const ModelAvailability availability = co_await client_->availability(model);
    if (isCancelling(id)) {
        inFlight_.erase(id);
        co_return DownloadState::notDownloaded();
    }
    if (availability == ModelAvailability::unreachable) {
        reached = failModel(model, TembraError::Transcription::offlineDuringDownload,
                            DownloadStatus::notDownloaded);
    } else if (availability == ModelAvailability::unknownModel) {
        reached = failModel(model,
                            TembraError::Transcription::ModelDownloadFailed{
                                TembraError::ModelDownloadFailure::unknownModel},
                            DownloadStatus::failed);
    } else {
        // A download the user starts gets its own repeat after a bad digest, whatever an
        // earlier attempt used up.
        record(model, DownloadState::availabilityChecked(), false, true);
        const std::int64_t needed = 2 * model.approxBytes;
        const std::int64_t free = freeSpaceProvider_(storage_.rootFolder().parent_path())
                                      .value_or(std::numeric_limits<std::int64_t>::max());
        if (free < needed) {
            log_.warn("model " + id + " disk-insufficient need=" + std::to_string(needed) +
                      " free=" + std::to_string(free));
            reached = record(model, DownloadState::diskInsufficient(needed));
        } else {
            record(model, DownloadState::diskPreflightOK());
            const auto row = readRow(id);
            const std::int64_t offset = row ? row->bytesDownloaded : 0;
            try {
                storage_.prepareRoot();
            } catch (...) {
            }
            reached = co_await runTransfer(model, offset);
        }
    }
    inFlight_.erase(id);
    co_return reached;
}

Async::Task<DownloadState> MurmoraModelManager::runTransfer(MurmoraModel model,
                                                            std::int64_t resumingFrom) {
    co_await enter();
    const std::string id = model.modelId;
    enum class Ending { finished, cancelled, checksumMismatch, failed };
    Ending ending = Ending::finished;
    std::string failure;
    std::int64_t lastRecorded = resumingFrom;
    {
        DownloadProgressStream stream = client_->download(model, resumingFrom);
        try {
            while (true) {
                std::optional<DownloadProgress> progress = co_await stream.next();
                if (!progress)
                    break;
                if (isCancelling(id))
                    co_return DownloadState::notDownloaded();
                if (pausedModels_.count(id) > 0)
                    co_return record(model, DownloadState::paused(lastRecorded));
                record(model,
                       DownloadState::downloading(progress->bytesDownloaded, progress->bytesTotal));
                lastRecorded = progress->bytesDownloaded;
            }
        } catch (const Async::CancellationError&) {
            ending = Ending::cancelled;
        } catch (const ModelChecksumMismatchError& error) {
            ending = Ending::checksumMismatch;
            failure = error.what();
        } catch (const std::exception& error) {
            ending = Ending::failed;
            failure = diagnosticDescription(error);
        }
    }
    if (isCancelling(id))
        co_return DownloadState::notDownloaded();
    if (ending == Ending::finished) {
        const bool cancelled = co_await Async::isCancelled();
        if (cancelled)
            co_return pauseAtStoredOffset(model, resumingFrom);
        const DownloadState verified = co_await verifyDownloaded(model);
        co_return verified;
    }
    if (ending == Ending::cancelled)
        co_return pauseAtStoredOffset(model, resumingFrom);
    if (ending == Ending::checksumMismatch) {
        log_.warn("model " + id + " transfer checksum mismatch: " + failure);
        const DownloadState next = co_await handleBadDigest(model, std::nullopt);
        co_return next;
    }
    log_.warn("model " + id + " transfer failed reason=" + failure);
    co_return failModel(model,
                        TembraError::Transcription::ModelDownloadFailed{
                            TembraError::ModelDownloadFailure::transferError},
                        DownloadStatus::failed);
}

Async::Task<void> MurmoraModelManager::pause(MurmoraModel model) {
    co_await enter();
    pausedModels_.insert(model.modelId);
    co_await client_->cancelDownload(model);
    const auto row = readRow(model.modelId);
    const std::int64_t bytes = row ? row->bytesDownloaded : 0;
    record(model, DownloadState::paused(bytes));
    log_.info("model " + model.modelId + " paused @ " + std::to_string(bytes));
}

Async::Task<DownloadState> MurmoraModelManager::resume(MurmoraModel model) {
    co_await enter();
    log_.info("model " + model.modelId + " resume requested");
    const DownloadState reached = co_await download(model);
    co_return reached;
}

Async::Task<void> MurmoraModelManager::cancel(MurmoraModel model) {
    co_await enter();
    pausedModels_.erase(model.modelId);
    cancelledModels_.insert(model.modelId);
    co_await client_->cancelDownload(model);
    try {
        storage_.removeModel(model);
    } catch (...) {
    }
    provenFingerprints_.erase(model.modelId);
    record(model, DownloadState::notDownloaded(), true);
    log_.info("model " + model.modelId + " cancelled, partial torn down");
}

// MARK: verification

Async::Task<DownloadState> MurmoraModelManager::verifyDownloaded(MurmoraModel model) {
    co_await enter();
    record(model, DownloadState::verifying());
    const fs::path folder = storage_.folder(model);
    std::optional<FolderFingerprint> before;
    try {
        before = FolderFingerprint::capture(folder);
    } catch (...) {
    }
    std::optional<std::string> computed;
    bool unsafeEntry = false;
    try {
        computed = Sha256Verifier::digestOfFolder(folder);
    } catch (const UnsafeModelEntryError& error) {
        unsafeEntry = true;
        log_.warn("model " + model.modelId +
                  " holds an entry that is not a regular file: " + error.what());
    } catch (...) {
    }
    if (unsafeEntry) {
        purge(model, "integrity_failed");
        co_return DownloadState::notDownloaded();
    }
    // An unpinned model's files were checked one by one against the hub's hashes during the
    // transfer, so the installed folder's digest becomes its pin.
    const std::optional<std::string> expected =
        model.expectedSha256.empty() ? computed : std::optional<std::string>(model.expectedSha256);
    if (computed && expected && Sha256Verifier::constantTimeEquals(*computed, *expected)) {
        recordProvenFingerprint(model, before);
        MurmoraDownloadState row = rowOrFresh(model.modelId);
        row.status = std::string(storedText(DownloadStatus::verified));
        row.expectedSha256 = *expected;
        row.computedSha256 = *computed;
        row.lastError.reset();
        row.retryCount = 0;
        writeRow(row, DownloadState::verified());
        broadcast(Event{model.modelId, DownloadState::verified()});
        log_.info("model " + model.modelId + " verified hash=" + shortDigest(*computed));
        co_return DownloadState::verified();
    }
    const DownloadState next = co_await handleBadDigest(model, computed);
    co_return next;
}

Async::Task<DownloadState> MurmoraModelManager::handleBadDigest(
    MurmoraModel model, std::optional<std::string> computed) {
    co_await enter();
    const auto row = readRow(model.modelId);
    const std::int64_t retryCount = row ? row->retryCount : 0;
    const std::string expected =
        model.expectedSha256.empty() ? std::string("hub") : shortDigest(model.expectedSha256);
    log_.warn("model " + model.modelId + " verify mismatch expected=" + expected +
              " computed=" + (computed ? shortDigest(*computed) : std::string("nil")) +
              " retry=" + std::to_string(retryCount));
    if (retryCount > 0) {
        co_return failModel(model, TembraError::Transcription::checksumMismatch,
                            DownloadStatus::failed);
    }
    MurmoraDownloadState updated = rowOrFresh(model.modelId);
    updated.status = std::string(storedText(DownloadStatus::verifyFailed));
    updated.retryCount = retryCount + 1;
    const DownloadState failed = DownloadState::verifyFailed(updated.retryCount);
    writeRow(updated, failed);
    broadcast(Event{model.modelId, failed});
    try {
        storage_.removeModel(model);
    } catch (...) {
    }
    const DownloadState repeat = co_await runTransfer(model, 0);
    co_return repeat;
}

Async::Task<bool> MurmoraModelManager::revalidate(MurmoraModel model) {
    co_await enter();
    const std::string id = model.modelId;
    if (!storage_.hasContents(model)) {
        purge(model, "purged");
        log_.info("model " + id + " purged (files missing) -> notDownloaded");
        co_return false;
    }
    const fs::path folder = storage_.folder(model);
    for (const auto& name : model.requiredLoadFiles) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder / name, error))) {
            purge(model, "required_file_missing");
            log_.warn("model " + id + " required_file_missing (" + name +
                      " absent) -> notDownloaded");
            co_return false;
        }
    }
    std::optional<FolderFingerprint> fingerprint;
    try {
        fingerprint = FolderFingerprint::capture(folder);
    } catch (...) {
    }
    const auto proven = provenFingerprints_.find(id);
    if (fingerprint && proven != provenFingerprints_.end() && proven->second == *fingerprint)
        co_return true;

    const std::int64_t started = uptimeNs();
    const std::optional<std::string> expected = expectedDigest(model);
    std::optional<std::string> computed;
    try {
        computed = Sha256Verifier::digestOfFolder(folder);
    } catch (...) {
    }
    if (computed && expected && Sha256Verifier::constantTimeEquals(*computed, *expected)) {
        recordProvenFingerprint(model, fingerprint);
        const std::int64_t finished = uptimeNs();
        const std::int64_t elapsedMs = finished > started ? (finished - started) / 1000000 : 0;
        log_.info("model " + id +
                  " integrity proven by full hash elapsedMs=" + std::to_string(elapsedMs));
        co_return true;
    }
    purge(model, "integrity_failed");
    log_.warn("model " + id + " integrity_failed (hash mismatch on disk) -> notDownloaded");
    co_return false;
}

// MARK: launch

Async::Task<std::vector<MurmoraModel>> MurmoraModelManager::reconcileOnLaunch() {
    co_await enter();
    std::vector<MurmoraDownloadState> rows;
    try {
        rows = repository_->allStates();
    } catch (...) {
    }
    std::vector<MurmoraModel> interrupted;
    for (const auto& row : rows) {
        std::optional<MurmoraModel> model;
        for (const auto& entry : catalog_) {
            if (entry.modelId == row.modelId)
                model = entry;
        }
        if (!model) {
            try {
                repository_->delete_(row.modelId);
            } catch (...) {
            }
            log_.info("reconciled: pruned retired model row " + row.modelId);
            continue;
        }
        if (row.status == storedText(DownloadStatus::downloading) &&
            inFlight_.count(row.modelId) == 0) {
            record(*model, DownloadState::paused(row.bytesDownloaded));
            log_.info("reconciled " + row.modelId + " downloading->paused @ " +
                      std::to_string(row.bytesDownloaded));
            interrupted.push_back(*model);
        }
    }
    co_return interrupted;
}

Async::Task<std::map<std::string, DownloadState>> MurmoraModelManager::resumeInterrupted(
    std::vector<MurmoraModel> models) {
    co_await enter();
    std::map<std::string, DownloadState> results;
    for (const auto& model : models) {
        if (inFlight_.count(model.modelId) > 0)
            continue;
        const ModelAvailability availability = co_await client_->availability(model);
        if (availability != ModelAvailability::available) {
            log_.info("model " + model.modelId +
                      " interrupted-resume deferred: unreachable; row stays paused");
            continue;
        }
        log_.info("model " + model.modelId + " interrupted-resume from persisted offset");
        const DownloadState reached = co_await download(model);
        results.insert_or_assign(model.modelId, reached);
    }
    co_return results;
}

Async::Task<std::vector<std::string>> MurmoraModelManager::revalidateVerified() {
    co_await enter();
    std::vector<MurmoraDownloadState> rows;
    try {
        rows = repository_->allStates();
    } catch (...) {
    }
    std::vector<std::string> failed;
    for (const auto& row : rows) {
        if (row.status != storedText(DownloadStatus::verified))
            continue;
        std::optional<MurmoraModel> model;
        for (const auto& entry : catalog_) {
            if (entry.modelId == row.modelId)
                model = entry;
        }
        if (!model)
            continue;
        const bool trusted = co_await revalidate(*model);
        if (!trusted)
            failed.push_back(row.modelId);
    }
    co_return failed;
}

}  // namespace TembraCore
