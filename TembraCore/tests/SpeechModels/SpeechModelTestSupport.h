#pragma once

// What the speech-model tests share: a model manager over the scripted client, a real global
// database file and model folders under a temporary root, its events as a list, and a gate that
// holds a scripted transfer at one tick.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/SpeechModels/MockMurmoraDownloadClient.h"
#include "TembraCore/SpeechModels/MurmoraModelManager.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"

namespace TembraCore::Testing {

// Holds a scripted transfer before it reports one tick, until released.
class TickGate {
  public:
    explicit TickGate(std::int64_t holdAt) : holdAt_(holdAt) {}

    MockMurmoraDownloadClient::TickPacing pacing() {
        return [this](std::int64_t tick) { return pace(tick); };
    }

    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_.has_value(); });
    }

    void release() {
        std::optional<Async::Continuation<void>> held;
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            held = held_;
        }
        if (held)
            held->resume();
    }

  private:
    Async::Task<void> pace(std::int64_t tick) {
        if (tick != holdAt_)
            co_return;
        auto hold = [this](Async::Continuation<void> continuation) {
            bool releasedAlready = false;
            {
                std::lock_guard lock(mutex_);
                held_ = continuation;
                releasedAlready = released_;
            }
            changed_.notify_all();
            if (releasedAlready)
                continuation.resume();
        };
        co_await Async::withContinuation<void>(hold);
    }

    std::int64_t holdAt_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Async::Continuation<void>> held_;
    bool released_ = false;
};

// Every event of one subscription, read by a task of its own.
class EventLog {
  public:
    explicit EventLog(const std::shared_ptr<MurmoraModelManager>& manager)
        : state_(std::make_shared<State>()) {
        auto stream = std::make_shared<MurmoraModelManager::EventStream>(
            Async::blockOn([manager] { return manager->subscribe(); }));
        reader_ = Async::spawn(Async::ThreadPool::shared(),
                               [state = state_, stream]() -> Async::Task<void> {
                                   while (auto event = co_await stream->next()) {
                                       std::lock_guard lock(state->mutex);
                                       state->events.push_back(*event);
                                       state->changed.notify_all();
                                   }
                               });
    }
    ~EventLog() { reader_->cancel(); }

    // The first `count` events, or fewer when they do not come.
    std::vector<MurmoraModelManager::Event> waitFor(std::size_t count) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return state_->events.size() >= count; });
        return state_->events;
    }

    std::vector<DownloadStatus> statuses(std::size_t count) {
        std::vector<DownloadStatus> result;
        for (const auto& event : waitFor(count))
            result.push_back(event.state.status());
        return result;
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<MurmoraModelManager::Event> events;
    };
    std::shared_ptr<State> state_;
    std::optional<Async::TaskHandle<void>> reader_;
};

// The manager over the scripted client with one catalog row whose pinned digest a matching
// download satisfies.
struct ManagerHarness {
    explicit ManagerHarness(
        MockMurmoraDownloadClient::Outcome outcome = MockMurmoraDownloadClient::Outcome::matching,
        MockMurmoraDownloadClient::TickPacing pacing = {},
        std::optional<std::int64_t> freeBytes = std::nullopt,
        std::int64_t hardwareBytes = 16000000000)
        : host(std::make_shared<FolderHost>(folder.path())),
          storage(host),
          repository(std::make_shared<MurmoraDownloadStateRepository>(
              database.repository<MurmoraDownloadStateRepository>())),
          prefs(std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>())),
          client(std::make_shared<MockMurmoraDownloadClient>(storage, 1000, std::nullopt, outcome,
                                                             ModelAvailability::available,
                                                             std::nullopt, std::move(pacing))) {
        model = ModelCatalog::base();
        model.approxBytes = 700;
        model.expectedSha256 = MockMurmoraDownloadClient::matchingSetDigest(model, storage);
        other = ModelCatalog::small();
        other.approxBytes = 700;
        other.expectedSha256 = model.expectedSha256;
        manager = MurmoraModelManager::create(
            client, repository, storage,
            ModelSelector(std::make_shared<FixedHardwareProfileProvider>(
                HardwareProfile{hardwareBytes, hardwareBytes, DeviceClass::mac})),
            std::make_shared<TranscriptionModelChoiceStore>(prefs), {model, other},
            [freeBytes](const std::filesystem::path&) { return freeBytes; });
    }

    DownloadState download(const MurmoraModel& which) {
        return Async::blockOn([this, which] { return manager->download(which); });
    }
    DownloadState download() { return download(model); }
    std::optional<MurmoraDownloadState> row(const MurmoraModel& which) const {
        return repository->state(which.modelId);
    }
    std::optional<MurmoraDownloadState> row() const { return row(model); }
    bool revalidate(const MurmoraModel& which) {
        return Async::blockOn([this, which] { return manager->revalidate(which); });
    }

    TemporaryFolder folder;
    MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<FolderHost> host;
    ModelStorage storage;
    std::shared_ptr<MurmoraDownloadStateRepository> repository;
    std::shared_ptr<AppPrefsRepository> prefs;
    std::shared_ptr<MockMurmoraDownloadClient> client;
    MurmoraModel model;
    MurmoraModel other;
    std::shared_ptr<MurmoraModelManager> manager;
};

inline MurmoraDownloadState storedRow(std::string id, std::string status, std::int64_t bytes = 0,
                                      std::optional<std::int64_t> total = std::nullopt,
                                      std::optional<std::string> lastError = std::nullopt) {
    MurmoraDownloadState row;
    row.modelId = std::move(id);
    row.status = std::move(status);
    row.bytesDownloaded = bytes;
    row.bytesTotal = total;
    row.lastError = std::move(lastError);
    return row;
}

inline MurmoraModel modelNamed(std::string id, std::string variant = "") {
    MurmoraModel model;
    model.modelId = std::move(id);
    model.repoVariant = std::move(variant);
    return model;
}

inline int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

}  // namespace TembraCore::Testing
