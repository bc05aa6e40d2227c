#pragma once

// The download life of the Whisper models: availability, disk preflight, transfer, pause, resume,
// cancel, verification of the installed folder, on-disk revalidation and the launch repair. One
// row per model in "murmora_download_state" holds every state it reaches; subscribers hear each.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/SpeechModels/DownloadState.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TembraCore/SpeechModels/ModelSelector.h"
#include "TembraCore/SpeechModels/ModelStorage.h"
#include "TembraCore/SpeechModels/MurmoraDownloadClient.h"

namespace TembraCore {

struct ModelPresence {
    std::optional<MurmoraModel> readyModel;
    ModelTier recommendedTier = ModelTier::fast;
    bool hasReadyModel() const { return readyModel.has_value(); }
    bool operator==(const ModelPresence&) const = default;
};

class MurmoraModelManager : public Async::Actor,
                            public std::enable_shared_from_this<MurmoraModelManager> {
  public:
    // Free bytes on the volume holding a folder; nothing when it cannot be measured.
    using FreeSpaceProvider =
        std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    struct Event {
        std::string modelId;
        DownloadState state;
        bool operator==(const Event&) const = default;
    };

    // Unbounded; dropping its last copy, or cancelling the task that waits on it, ends the
    // subscription.
    class EventStream {
      public:
        EventStream(Async::Channel<Event> channel, std::function<void()> onDrop);
        auto next() const { return channel_.next(); }

      private:
        struct Dropper {
            explicit Dropper(std::function<void()> action) : onDrop(std::move(action)) {}
            Dropper(const Dropper&) = delete;
            Dropper& operator=(const Dropper&) = delete;
            ~Dropper() {
                if (onDrop)
                    onDrop();
            }
            std::function<void()> onDrop;
        };
        Async::Channel<Event> channel_;
        // Shared by the copies; the last one dropped ends the subscription.
        std::shared_ptr<Dropper> dropper_;
    };

    static std::shared_ptr<MurmoraModelManager> create(
        std::shared_ptr<MurmoraDownloadClient> client,
        std::shared_ptr<MurmoraDownloadStateRepository> repository, ModelStorage storage,
        ModelSelector selector, std::shared_ptr<TranscriptionModelChoiceStore> choice,
        std::vector<MurmoraModel> catalog, FreeSpaceProvider freeSpace = defaultFreeSpace);

    // statvfs of the nearest existing folder on the way up from `folder`.
    static std::optional<std::int64_t> defaultFreeSpace(const std::filesystem::path& folder);

    const std::vector<MurmoraModel>& catalog() const { return catalog_; }

    // Registered before it is returned.
    Async::Task<EventStream> subscribe();
    // Callable from any thread; events reach it once its registration has run on the actor.
    EventStream events();

    // Throws TembraDatabaseError when the row cannot be read.
    Async::Task<DownloadState> state(MurmoraModel model);
    Async::Task<DownloadState> download(MurmoraModel model);
    Async::Task<void> pause(MurmoraModel model);
    Async::Task<DownloadState> resume(MurmoraModel model);
    Async::Task<void> cancel(MurmoraModel model);
    Async::Task<bool> use(MurmoraModel model);
    Async::Task<std::optional<MurmoraModel>> firstVerifiedModel();
    Async::Task<ModelPresence> presence();
    Async::Task<bool> isReady(MurmoraModel model);

    // Verification and launch repair.
    Async::Task<DownloadState> verifyDownloaded(MurmoraModel model);
    Async::Task<bool> revalidate(MurmoraModel model);
    Async::Task<std::vector<MurmoraModel>> reconcileOnLaunch();
    Async::Task<std::map<std::string, DownloadState>> resumeInterrupted(
        std::vector<MurmoraModel> models);
    Async::Task<std::vector<std::string>> revalidateVerified();

  private:
    struct SubscriberTokenBox {
        std::optional<int> token;
    };

    MurmoraModelManager(std::shared_ptr<MurmoraDownloadClient> client,
                        std::shared_ptr<MurmoraDownloadStateRepository> repository,
                        ModelStorage storage, ModelSelector selector,
                        std::shared_ptr<TranscriptionModelChoiceStore> choice,
                        std::vector<MurmoraModel> catalog, FreeSpaceProvider freeSpace);

    // The steps below run on the actor.
    std::optional<MurmoraDownloadState> readRow(const std::string& modelId) const;
    MurmoraDownloadState rowOrFresh(const std::string& modelId) const;
    void writeRow(const MurmoraDownloadState& row, const DownloadState& state);
    DownloadState record(const MurmoraModel& model, DownloadState state, bool resetProgress = false,
                         bool resetRetries = false);
    DownloadState failModel(const MurmoraModel& model, const TembraError::Transcription& error,
                            DownloadStatus status);
    DownloadState pauseAtStoredOffset(const MurmoraModel& model, std::int64_t fallback);
    void purge(const MurmoraModel& model, const std::string& tag);
    void recordProvenFingerprint(const MurmoraModel& model,
                                 const std::optional<FolderFingerprint>& before);
    std::optional<std::string> expectedDigest(const MurmoraModel& model) const;
    bool isCancelling(const std::string& modelId) const;
    Async::Task<DownloadState> runTransfer(MurmoraModel model, std::int64_t resumingFrom);
    // A finished transfer whose files disagree with their published or pinned hashes.
    Async::Task<DownloadState> handleBadDigest(MurmoraModel model,
                                               std::optional<std::string> computed);
    void broadcast(const Event& event);
    void registerSubscriber(Async::Channel<Event> channel,
                            const std::shared_ptr<SubscriberTokenBox>& box);
    void unregisterSubscriber(const std::shared_ptr<SubscriberTokenBox>& box);
    EventStream makeStream(Async::Channel<Event> channel,
                           const std::shared_ptr<SubscriberTokenBox>& box);
    std::vector<MurmoraModel> chosenFirstCatalog() const;
    std::string rowStatus(const std::string& modelId) const;

    std::shared_ptr<MurmoraDownloadClient> client_;
    std::shared_ptr<MurmoraDownloadStateRepository> repository_;
    ModelStorage storage_;
    ModelSelector selector_;
    std::vector<MurmoraModel> catalog_;
    std::shared_ptr<TranscriptionModelChoiceStore> choice_;
    FreeSpaceProvider freeSpaceProvider_;
    TembraLogger log_{"model"};

    std::set<std::string> pausedModels_;
    std::set<std::string> inFlight_;
    // Cancel requested and not yet cleared by a new download: a transfer still running for the
    // id ends without recording anything, so the cancel's reset stands.
    std::set<std::string> cancelledModels_;
    std::map<std::string, FolderFingerprint> provenFingerprints_;
    std::map<int, Async::Channel<Event>> subscribers_;
    int nextSubscriberToken_ = 0;
};

}  // namespace TembraCore
