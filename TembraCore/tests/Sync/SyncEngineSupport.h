#pragma once

// A device with the whole sync engine: the SyncDevice's repositories and pull service, plus the
// drainer, the seeder, the duplicate sweep, the attachment reconciler and the engine itself, all
// on virtual time. A counting wrapper around the device's cloud client tells how many save
// requests left the device.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Clock.h"
#include "TembraCore/Sync/CloudKitSyncEngine.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace TembraCore::Testing {

// Forwards to a device's client and counts the save requests and the record names they carried.
class CountingCloud final : public CloudKitDatabase {
  public:
    explicit CountingCloud(std::shared_ptr<InMemoryCloudKitDatabase> inner)
        : inner_(std::move(inner)) {}

    Async::Task<CloudKitAccountStatus> accountStatus() override { return inner_->accountStatus(); }
    Async::Task<std::string> currentUserRecordName() override {
        return inner_->currentUserRecordName();
    }
    Async::Task<void> ensureZone(std::string zoneName) override {
        return inner_->ensureZone(std::move(zoneName));
    }
    Async::Task<std::string> ensureZoneLineage(std::string zoneName,
                                               std::string candidate) override {
        return inner_->ensureZoneLineage(std::move(zoneName), std::move(candidate));
    }
    Async::Task<void> registerChangeSubscription() override {
        return inner_->registerChangeSubscription();
    }
    Async::Task<std::vector<std::string>> modifyRecords(
        std::vector<SyncRecord> saving, std::vector<SyncRecordID> deleting) override {
        bool hold = false;
        {
            std::lock_guard guard(lock_);
            std::vector<std::string> names;
            for (const auto& record : saving)
                names.push_back(record.recordName);
            requests_.push_back(std::move(names));
            hold = std::exchange(holdNext_, false);
            held_ = hold;
        }
        if (hold) {
            changed_.notify_all();
            const auto released = co_await gate_.next();
            (void)released;
        }
        auto saved = co_await inner_->modifyRecords(std::move(saving), std::move(deleting));
        co_return saved;
    }
    Async::Task<DatabaseChanges> fetchDatabaseChanges(std::optional<SyncToken> since) override {
        return inner_->fetchDatabaseChanges(std::move(since));
    }
    Async::Task<ZoneChanges> fetchZoneChanges(std::string zoneName,
                                              std::optional<SyncToken> since) override {
        return inner_->fetchZoneChanges(std::move(zoneName), std::move(since));
    }
    Async::Task<void> saveAttachmentAsset(std::filesystem::path fileURL, std::string attachmentId,
                                          std::string zoneName) override {
        {
            std::lock_guard guard(lock_);
            assetUploads_.push_back(attachmentId);
        }
        return inner_->saveAttachmentAsset(std::move(fileURL), std::move(attachmentId),
                                           std::move(zoneName));
    }
    Async::Task<std::optional<std::vector<std::uint8_t>>> fetchAttachmentAsset(
        std::string attachmentId, std::string zoneName) override {
        return inner_->fetchAttachmentAsset(std::move(attachmentId), std::move(zoneName));
    }

    // The record names of every save request, in order.
    std::vector<std::vector<std::string>> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }
    // The next save request waits, once it has been counted, until `releaseSave()`.
    void holdNextSave() {
        std::lock_guard guard(lock_);
        holdNext_ = true;
    }
    bool waitUntilSaveHeld() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(60), [this] { return held_; });
    }
    void releaseSave() { gate_.yield(true); }

    std::vector<std::string> assetUploads() const {
        std::lock_guard guard(lock_);
        return assetUploads_;
    }

  private:
    std::shared_ptr<InMemoryCloudKitDatabase> inner_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool held_ = false;
    Async::Channel<bool> gate_;
    std::vector<std::vector<std::string>> requests_;
    std::vector<std::string> assetUploads_;
};

// Every value a stream carries, collected off the stream by a task of its own, so a test can wait
// (with a generous real-time bound) for the value it expects.
template <class T>
class StreamRecorder {
  public:
    explicit StreamRecorder(Async::Channel<T> channel) : state_(std::make_shared<State>()) {
        auto state = state_;
        Async::spawn(Async::ThreadPool::shared(),
                     [state, channel] { return collect(state, channel); });
    }

    std::vector<T> values() const {
        std::lock_guard guard(state_->lock);
        return state_->values;
    }
    bool finished() const {
        std::lock_guard guard(state_->lock);
        return state_->finished;
    }
    // True once `ready` holds for the values seen so far.
    bool waitUntil(const std::function<bool(const std::vector<T>&, bool finished)>& ready) const {
        std::unique_lock guard(state_->lock);
        return state_->changed.wait_for(guard, std::chrono::seconds(60),
                                        [&] { return ready(state_->values, state_->finished); });
    }
    bool waitForCount(std::size_t count) const {
        return waitUntil(
            [count](const std::vector<T>& values, bool) { return values.size() >= count; });
    }

  private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<T> values;
        bool finished = false;
    };

    static Async::Task<void> collect(std::shared_ptr<State> state, Async::Channel<T> channel) {
        while (auto value = co_await channel.next()) {
            std::lock_guard guard(state->lock);
            state->values.push_back(std::move(*value));
            state->changed.notify_all();
        }
        std::lock_guard guard(state->lock);
        state->finished = true;
        state->changed.notify_all();
    }

    std::shared_ptr<State> state_;
};

struct SyncEngineDevice : SyncDevice {
    std::shared_ptr<Async::ManualClock> clock;
    std::filesystem::path attachmentsDirectory;
    std::shared_ptr<CountingCloud> counting;
    std::shared_ptr<SyncZoneStateRepository> zoneState;
    std::shared_ptr<SyncQueueDrainer> drainer;
    std::shared_ptr<SyncSeeder> seeder;
    std::shared_ptr<CloudKitSyncEngine> engine;
    std::atomic<std::int64_t> nowMs{1'700'000'000'000};

    SyncEngineDevice(std::shared_ptr<InMemoryCloudServer> server, const std::string& deviceId,
                     std::shared_ptr<Async::ManualClock> sharedClock,
                     std::optional<SyncHeartbeat> heartbeat = std::nullopt)
        : SyncDevice(std::move(server), deviceId, "account-" + deviceId),
          clock(std::move(sharedClock)),
          attachmentsDirectory(database.folder.path() / "notes-attachments"),
          counting(std::make_shared<CountingCloud>(cloud)),
          zoneState(std::make_shared<SyncZoneStateRepository>(database.pool, identity, policy,
                                                              false, RepositoryTelemetry{})) {
        std::filesystem::create_directories(attachmentsDirectory);
        // Every reading is a later millisecond, so a test can tell a new `synced` from an old one.
        auto now = [this] { return ++nowMs; };
        drainer = std::make_shared<SyncQueueDrainer>(
            counting, queue, registry, applier, repositories.noteAttachments, attachmentsDirectory);
        seeder = std::make_shared<SyncSeeder>(
            registry, queue, zoneState, repositories.noteAttachments, attachmentsDirectory, now);
        auto puller = std::make_shared<CloudKitPullService>(counting, cursors, registry, applier);
        auto reconciler = std::make_shared<AttachmentReconciler>(
            counting, repositories.noteAttachments, attachmentsDirectory, syncTestZone,
            std::make_shared<AttachmentByteStatusStore>(), nullptr,
            [](const std::filesystem::path& path) { return std::filesystem::exists(path); });
        CloudKitSyncEngine::Workers workers{counting,
                                            drainer,
                                            puller,
                                            reconciler,
                                            std::make_shared<NaturalKeyDedupSweep>(registry),
                                            seeder,
                                            zoneState,
                                            cursors,
                                            queue};
        engine = std::make_shared<CloudKitSyncEngine>(
            std::move(workers), syncTestZone, identity.accountId, SyncBackoff{},
            std::move(heartbeat), 5.0, CloudKitSyncEngine::clockSleep(*clock), [] { return 1.0; },
            now);
    }

    ~SyncEngineDevice() {
        // The engine's timers keep it alive: end them while the clock and the files exist.
        Async::blockOn([this] { return engine->stop(); });
    }

    // Hands the other devices' commits to this engine, as the live adapter's pushes will.
    void receivePushes() {
        std::weak_ptr<CloudKitSyncEngine> weak = engine;
        cloud->setPushHandler([weak] {
            if (auto target = weak.lock())
                Async::spawn(Async::ThreadPool::shared(),
                             [target] { return target->handlePush(); });
        });
    }

    void run(Async::Task<void> (CloudKitSyncEngine::*operation)()) {
        Async::blockOn([this, operation] { return ((*engine).*operation)(); });
    }

    // A note attachment whose file is written into the attachments folder, as the intake does.
    NoteAttachment attach(const std::string& noteId, const std::string& text) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        return repositories.noteAttachments->storeAttachment(
            NoteAttachment::make(noteId, "a.txt", "text/plain", "a.txt",
                                 static_cast<std::int64_t>(bytes.size())),
            bytes, "txt", attachmentsDirectory);
    }
};

}  // namespace TembraCore::Testing
