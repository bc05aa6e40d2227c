#include "TembraCore/Sync/CloudKitPullService.h"

#include <algorithm>
#include <limits>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {

namespace pull_service_detail {

// Record types arrive from the server; a log line holds no more of one than this.
constexpr std::size_t maxLoggedTypeLength = 128;

std::optional<SQLite::Blob> blobOf(const std::optional<SyncToken>& token) {
    if (!token)
        return std::nullopt;
    return token->data;
}

std::optional<SyncToken> tokenOf(const std::optional<SQLite::Blob>& blob) {
    if (!blob)
        return std::nullopt;
    return SyncToken{*blob};
}

bool isNeverApplied(const std::string& recordType) {
    return recordType == SyncRecordType::noteAttachmentAsset ||
           recordType == SyncRecordType::zoneLineage ||
           SyncRecordType::deviceLocalTypes().contains(recordType);
}

bool isConstraintViolation(const TembraDatabaseError& error) {
    return error.kind() == TembraDatabaseError::Kind::constraintViolation;
}

}  // namespace pull_service_detail

using namespace pull_service_detail;

CloudKitPullService::CloudKitPullService(std::shared_ptr<CloudKitDatabase> database,
                                         std::shared_ptr<SyncCursorRepository> cursors,
                                         SyncTableRegistry registry,
                                         std::shared_ptr<ConflictApplying> conflictApplier,
                                         std::int64_t maxPagesPerWalk)
    : database_(std::move(database)),
      cursors_(std::move(cursors)),
      registry_(std::move(registry)),
      conflictApplier_(std::move(conflictApplier)),
      deviceId_(cursors_->identity().deviceId),
      maxPagesPerWalk_(maxPagesPerWalk) {}

Async::Task<SyncPullSummary> CloudKitPullService::pull() {
    auto full = co_await pullWithCensus();
    co_return std::move(full.summary);
}

Async::Task<SyncFullPull> CloudKitPullService::pullFromScratch() {
    co_await enter();
    cursors_->deleteCursor(registry_.zoneName());
    cursors_->deleteCursor(std::string(SyncCursor::databaseScopeZoneName));
    auto full = co_await pullWithCensus();
    co_return full;
}

Async::Task<SyncFullPull> CloudKitPullService::pullWithCensus() {
    co_await enter();
    const std::string databaseScope(SyncCursor::databaseScopeZoneName);
    const auto since = tokenOf(cursors_->changeToken(databaseScope));
    auto changes = co_await database_->fetchDatabaseChanges(since);
    co_await enter();
    // The account has one zone, always walked: its own token makes an unchanged zone cheap.
    auto full = co_await walkZone(registry_.zoneName());
    co_await enter();
    cursors_->saveChangeToken(blobOf(changes.newToken), databaseScope);
    co_return full;
}

Async::Task<SyncFullPull> CloudKitPullService::walkZone(std::string zoneName) {
    co_await enter();
    SyncFullPull full;
    std::vector<SyncRecord> deferred;
    std::vector<SyncRecord> purgeEchoes;
    std::int64_t pages = 0;
    int restarts = 0;
    std::optional<SyncToken> token = tokenOf(cursors_->changeToken(zoneName));
    std::optional<SyncToken> lastToken;
    while (true) {
        co_await Async::checkCancellation();
        std::optional<ZoneChanges> page;
        bool expired = false;
        try {
            page = co_await database_->fetchZoneChanges(zoneName, token);
        } catch (const TembraCore::SyncError& error) {
            if (error.kind() != TembraCore::SyncError::Kind::changeTokenExpired ||
                restarts >= maxTokenExpiryRestarts)
                throw;
            expired = true;
        }
        co_await enter();
        if (expired) {
            restarts += 1;
            log_.debug("changeTokenExpired for zone — dropping token, full re-pull");
            cursors_->deleteCursor(zoneName);
            co_await Async::checkCancellation();
            token.reset();
            continue;
        }
        for (const auto& record : page->changedRecords)
            full.census.recordNames.insert(record.recordName);
        applyPage(page->changedRecords, full.summary, deferred, purgeEchoes);
        for (const auto& name : page->deletedRecordNames)
            full.summary.record(applyDeletion(name), true);
        if (deferred.empty())
            saveZoneToken(page->newToken, zoneName);
        pages += 1;
        lastToken = page->newToken;
        if (!page->moreComing)
            break;
        if (pages >= maxPagesPerWalk_)
            throw TembraCore::SyncError::permanent("zone walk exceeded its page limit");
        token = page->newToken;
    }
    log_.debug("pull walk ended pages=" + std::to_string(pages) +
               " seen=" + std::to_string(full.summary.ingested) +
               " deferred=" + std::to_string(deferred.size()) +
               " purgeEchoes=" + std::to_string(purgeEchoes.size()));
    if (!deferred.empty())
        retryDeferred(std::move(deferred), std::move(purgeEchoes), full.summary, zoneName,
                      lastToken);
    co_return full;
}

void CloudKitPullService::applyPage(const std::vector<SyncRecord>& records,
                                    SyncPullSummary& summary, std::vector<SyncRecord>& deferred,
                                    std::vector<SyncRecord>& purgeEchoes) {
    for (const auto& record : records) {
        if (isPurgeEcho(record)) {
            purgeEchoes.push_back(record);
            continue;
        }
        try {
            summary.record(apply(record), true);
        } catch (const TembraDatabaseError& error) {
            if (!isConstraintViolation(error))
                throw;
            // Expected: a child ahead of its parent. The write path has already logged it.
            summary.recordDeferred(registry_.tableName(record.recordType)
                                       .value_or(record.recordType.substr(0, maxLoggedTypeLength)));
            deferred.push_back(record);
        }
    }
}

void CloudKitPullService::retryDeferred(std::vector<SyncRecord> deferred,
                                        std::vector<SyncRecord> purgeEchoes,
                                        SyncPullSummary& summary, const std::string& zoneName,
                                        const std::optional<SyncToken>& finalToken) {
    sortInDeferralOrder(deferred);
    std::string counts;
    for (const auto& [table, count] : summary.deferredCounts)
        counts += (counts.empty() ? "" : " ") + table + "=" + std::to_string(count);
    log_.debug("pull deferred " + std::to_string(deferred.size()) + " FK-ordered record(s) [" +
               counts + "]; retrying after the " +
               "zone walk — their success=false constraintViolation warns above are the "
               "deferral, not a loss");
    std::vector<SyncRecord> stillFailing;
    for (const auto& record : deferred) {
        try {
            summary.record(apply(record), true);
        } catch (const TembraDatabaseError& error) {
            if (!isConstraintViolation(error) || purgeEchoes.empty())
                throw;
            stillFailing.push_back(record);
        }
    }
    if (!stillFailing.empty()) {
        sortInDeferralOrder(purgeEchoes);
        for (const auto& echo : purgeEchoes)
            summary.record(apply(echo), true);
        log_.debug("pull applied " + std::to_string(purgeEchoes.size()) + " purge echo(es) for " +
                   std::to_string(stillFailing.size()) + " deferred child(ren)");
        for (const auto& record : stillFailing)
            summary.record(apply(record), true);
    }
    log_.debug("pull deferred " + std::to_string(deferred.size()) +
               " record(s) ALL applied on retry");
    if (finalToken)
        saveZoneToken(finalToken, zoneName);
}

std::optional<SyncApplyOutcome> CloudKitPullService::apply(const SyncRecord& record) {
    if (isNeverApplied(record.recordType))
        return std::nullopt;
    const SyncTableBinding* binding = bindingForType(record.recordType);
    if (!binding)
        binding = bindingForTable(record.recordType);
    if (!binding) {
        log_.error("pulled record for unbound type " +
                   record.recordType.substr(0, maxLoggedTypeLength) + "; skipping");
        return std::nullopt;
    }
    return conflictApplier_->apply(record, *binding);
}

bool CloudKitPullService::isPurgeEcho(const SyncRecord& record) {
    if (record.fields.empty() || !record.isTombstone())
        return false;
    const auto origin = record.fields.find("origin_device_id");
    if (origin == record.fields.end() || !origin->second.textValue() ||
        *origin->second.textValue() != deviceId_)
        return false;
    if (record.recordType == SyncRecordType::noteAttachmentAsset ||
        SyncRecordType::deviceLocalTypes().contains(record.recordType))
        return false;
    const SyncTableBinding* binding = bindingForTable(record.recordType);
    if (!binding)
        binding = bindingForType(record.recordType);
    if (!binding)
        return false;
    return !binding->fetchLocalAny(record.recordName).has_value();
}

std::optional<SyncApplyOutcome> CloudKitPullService::applyDeletion(const std::string& recordName) {
    for (const auto& [table, binding] : registry_.bindings()) {
        auto local = binding.fetchLocalAny(recordName);
        if (local && !local->isTombstone())
            return conflictApplier_->applyDeletion(*local, binding);
    }
    return std::nullopt;
}

const SyncTableBinding* CloudKitPullService::bindingForType(const std::string& recordType) const {
    const auto table = registry_.tableName(recordType);
    return table ? registry_.binding(*table) : nullptr;
}

const SyncTableBinding* CloudKitPullService::bindingForTable(const std::string& recordType) const {
    return registry_.binding(recordType);
}

void CloudKitPullService::sortInDeferralOrder(std::vector<SyncRecord>& records) const {
    std::stable_sort(records.begin(), records.end(),
                     [this](const SyncRecord& a, const SyncRecord& b) {
                         const auto ra = registry_.rankOfRecordType(a.recordType);
                         const auto rb = registry_.rankOfRecordType(b.recordType);
                         if (ra != rb)
                             return ra < rb;
                         return a.recordName < b.recordName;
                     });
}

void CloudKitPullService::saveZoneToken(const std::optional<SyncToken>& token,
                                        const std::string& zoneName) {
    cursors_->saveChangeToken(blobOf(token), zoneName);
}

}  // namespace TembraCore
