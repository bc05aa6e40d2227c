#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/SyncCursorRepository.h"
#include "TembraCore/Sync/CloudKitDatabase.h"
#include "TembraCore/Sync/ConflictApplier.h"
#include "TembraCore/Sync/SyncPullSummary.h"
#include "TembraCore/Sync/SyncTableRegistry.h"

namespace TembraCore {

// The names of every changed record one walk saw.
struct SyncZoneCensus {
    std::set<std::string> recordNames;

    bool operator==(const SyncZoneCensus&) const = default;
};

struct SyncFullPull {
    SyncPullSummary summary;
    SyncZoneCensus census;

    bool operator==(const SyncFullPull&) const = default;
};

// Brings the zone's changes into the local tables, page by page from the saved change token, and
// saves a token only once everything before it is stored. Children that arrive before their
// parents fail on their foreign key, are held back and retried after the walk, parents first;
// this device's own tombstones for rows it has since purged (purge echoes) are not written back
// unless a held-back child still needs its parent. One actor per account.
class CloudKitPullService : public Async::Actor {
  public:
    // A server that keeps refusing fresh walks would otherwise restart one forever.
    static constexpr int maxTokenExpiryRestarts = 3;
    // A server that keeps answering "more coming" would otherwise hold the walk forever; this
    // is far beyond any account's zone (pages hold up to a few hundred records).
    static constexpr std::int64_t defaultMaxPagesPerWalk = 1'000'000;

    CloudKitPullService(std::shared_ptr<CloudKitDatabase> database,
                        std::shared_ptr<SyncCursorRepository> cursors, SyncTableRegistry registry,
                        std::shared_ptr<ConflictApplying> conflictApplier,
                        std::int64_t maxPagesPerWalk = defaultMaxPagesPerWalk);

    Async::Task<SyncPullSummary> pull();
    // Forgets both cursors and walks the zone from its beginning.
    Async::Task<SyncFullPull> pullFromScratch();
    Async::Task<SyncFullPull> pullWithCensus();
    Async::Task<SyncFullPull> walkZone(std::string zoneName);

    // The steps of one walk, on the actor.
    void applyPage(const std::vector<SyncRecord>& records, SyncPullSummary& summary,
                   std::vector<SyncRecord>& deferred, std::vector<SyncRecord>& purgeEchoes);
    void retryDeferred(std::vector<SyncRecord> deferred, std::vector<SyncRecord> purgeEchoes,
                       SyncPullSummary& summary, const std::string& zoneName,
                       const std::optional<SyncToken>& finalToken);
    std::optional<SyncApplyOutcome> apply(const SyncRecord& record);
    bool isPurgeEcho(const SyncRecord& record);
    std::optional<SyncApplyOutcome> applyDeletion(const std::string& recordName);

  private:
    const SyncTableBinding* bindingForType(const std::string& recordType) const;
    const SyncTableBinding* bindingForTable(const std::string& recordType) const;
    void sortInDeferralOrder(std::vector<SyncRecord>& records) const;
    void saveZoneToken(const std::optional<SyncToken>& token, const std::string& zoneName);

    std::shared_ptr<CloudKitDatabase> database_;
    std::shared_ptr<SyncCursorRepository> cursors_;
    SyncTableRegistry registry_;
    std::shared_ptr<ConflictApplying> conflictApplier_;
    std::string deviceId_;
    std::int64_t maxPagesPerWalk_;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
