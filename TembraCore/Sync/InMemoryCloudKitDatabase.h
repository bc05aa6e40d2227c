#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {

// The server's limits. The defaults are the live back end's.
struct InMemoryCloudLimits {
    std::size_t maxRecordsPerRequest = 400;    // saves and deletes of one request together
    std::size_t maxRecordBytes = 1024 * 1024;  // field names and values of one record
    std::size_t zoneChangesPageSize = 200;     // records and deletions of one page
    std::size_t maxAssetBytes = 64 * 1024 * 1024;
};

// One cloud server shared by the clients of a test, behaving as the live back end does: zones per
// cloud user, a commit-ordered change sequence per zone (a token names a position in it), a change
// tag per record for compare-and-set saves, tombstones until the horizon moves past them, and a
// push to the other subscribed clients of the same user after every commit. Thread-safe.
class InMemoryCloudServer {
  public:
    explicit InMemoryCloudServer(InMemoryCloudLimits limits = {});
    ~InMemoryCloudServer();
    InMemoryCloudServer(const InMemoryCloudServer&) = delete;
    InMemoryCloudServer& operator=(const InMemoryCloudServer&) = delete;

    const InMemoryCloudLimits& limits() const { return limits_; }

    // What another device or the user's own reset does to the server: the zone and its records
    // go; a zone created later under the name is a new incarnation, whose tokens are new.
    void deleteZone(const std::string& user, const std::string& zoneName);
    // Purges the zone's tombstones: tokens from before now no longer resume.
    void expireTombstones(const std::string& user, const std::string& zoneName);
    // The record as a client would read it back; nothing when it does not exist.
    std::optional<SyncRecord> storedRecord(const std::string& user, const std::string& zoneName,
                                           const std::string& recordName) const;
    std::size_t recordCount(const std::string& user, const std::string& zoneName) const;

  private:
    friend class InMemoryCloudKitDatabase;
    struct State;
    struct PushTarget;

    InMemoryCloudLimits limits_;
    std::unique_ptr<State> state_;
};

// One device's client of an InMemoryCloudServer. Besides the port, it lets a test script what the
// platform would decide: the account status, the signed-in user, faults, delays and records left
// out of a page.
class InMemoryCloudKitDatabase final : public CloudKitDatabase {
  public:
    enum class Operation {
        currentUserRecordName,
        ensureZone,
        ensureZoneLineage,
        modifyRecords,
        fetchDatabaseChanges,
        fetchZoneChanges,
        saveAttachmentAsset,
        fetchAttachmentAsset
    };

    // `clock` paces the scripted delays.
    InMemoryCloudKitDatabase(std::shared_ptr<InMemoryCloudServer> server,
                             std::optional<std::string> userRecordName,
                             Async::Clock& clock = Async::ContinuousClock::shared());
    ~InMemoryCloudKitDatabase() override;

    Async::Task<CloudKitAccountStatus> accountStatus() override;
    Async::Task<std::string> currentUserRecordName() override;
    Async::Task<void> ensureZone(std::string zoneName) override;
    Async::Task<std::string> ensureZoneLineage(std::string zoneName,
                                               std::string candidate) override;
    Async::Task<void> registerChangeSubscription() override;
    Async::Task<std::vector<std::string>> modifyRecords(
        std::vector<SyncRecord> saving, std::vector<SyncRecordID> deleting) override;
    Async::Task<DatabaseChanges> fetchDatabaseChanges(std::optional<SyncToken> since) override;
    Async::Task<ZoneChanges> fetchZoneChanges(std::string zoneName,
                                              std::optional<SyncToken> since) override;
    Async::Task<void> saveAttachmentAsset(std::filesystem::path fileURL, std::string attachmentId,
                                          std::string zoneName) override;
    Async::Task<std::optional<std::vector<std::uint8_t>>> fetchAttachmentAsset(
        std::string attachmentId, std::string zoneName) override;

    // Scripting.
    void setAccountStatus(CloudKitAccountStatus status);
    void setUser(std::optional<std::string> userRecordName);
    // The next call of `operation` throws `error` (queued: one error per later call).
    void injectFault(Operation operation, SyncError error);
    // The next call of `operation` first waits `delay` on the clock.
    void delayNext(Operation operation, Async::Clock::Duration delay);
    // The next zone page leaves these records out, as a server that failed to deliver them; the
    // page's token still moves past them.
    void leaveOutOfNextPage(std::set<std::string> recordNames);
    void refuseSubscriptions(bool refuse);
    // Called, on the committing client's thread, after another client of the same user commits.
    void setPushHandler(std::function<void()> handler);
    bool isSubscribed() const;

  private:
    Async::Task<void> prepare(Operation operation);
    std::string signedInUser() const;
    std::vector<std::string> commitModification(const std::vector<SyncRecord>& saving,
                                                const std::vector<SyncRecordID>& deleting);
    ZoneChanges readZoneChanges(const std::string& zoneName, const std::optional<SyncToken>& since);
    void learnTag(const std::string& zoneName, const std::string& recordName,
                  std::optional<std::uint64_t> tag);
    std::optional<std::uint64_t> knownTag(const std::string& zoneName,
                                          const std::string& recordName) const;

    std::shared_ptr<InMemoryCloudServer> server_;
    Async::Clock& clock_;
    std::uint64_t clientId_;
    std::shared_ptr<InMemoryCloudServer::PushTarget> pushTarget_;

    mutable std::mutex lock_;
    CloudKitAccountStatus status_ = CloudKitAccountStatus::available;
    std::optional<std::string> user_;
    std::map<Operation, std::deque<SyncError>> faults_;
    std::map<Operation, Async::Clock::Duration> delays_;
    std::set<std::string> leftOut_;
    bool refuseSubscriptions_ = false;
    bool subscribed_ = false;
    // The change tag this client last saw per zone and record name.
    std::map<std::pair<std::string, std::string>, std::uint64_t> knownTags_;
};

}  // namespace TembraCore
