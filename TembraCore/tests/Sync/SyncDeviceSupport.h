#pragma once

// One device of an account for sync tests: a migrated account file with the real repositories,
// the bindings, the outbox, the cursors, the conflict applier and the pull service, all talking to
// one in-memory cloud server shared with the other devices of the test.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/SyncCursorRepository.h"
#include "TembraCore/Sync/CloudKitPullService.h"
#include "TembraCore/Sync/ConflictApplier.h"
#include "TembraCore/Sync/InMemoryCloudKitDatabase.h"
#include "TembraCore/Sync/RecordMapper.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/Sync/SyncTableBindingFactory.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore::Testing {

inline const std::string syncTestZone = "tembra-0123456789abcdef";
inline const std::string syncTestUser = "_cloud-user-1";

inline IdentityContext deviceIdentity(const std::string& deviceId,
                                      const std::optional<std::string>& accountId = std::nullopt) {
    auto identity = testIdentity();
    identity.deviceId = deviceId;
    if (accountId)
        identity.accountId = *accountId;
    return identity;
}

struct SyncDevice {
    AccountDatabase database;
    std::shared_ptr<const AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    IdentityContext identity;
    SyncBindingDependencies repositories;
    SyncTableRegistry registry;
    std::shared_ptr<SyncQueueRepository> queue;
    std::shared_ptr<SyncCursorRepository> cursors;
    std::shared_ptr<ConflictApplier> applier;
    std::shared_ptr<InMemoryCloudKitDatabase> cloud;
    std::shared_ptr<CloudKitPullService> pullService;

    // Devices of one test share an account unless given their own, which keeps each device's
    // outbox signal to its own sync engine.
    SyncDevice(std::shared_ptr<InMemoryCloudServer> server, const std::string& deviceId,
               const std::optional<std::string>& accountId = std::nullopt)
        : identity(deviceIdentity(deviceId, accountId)),
          repositories(SyncBindingDependencies::make(database.pool, identity, policy)),
          registry(SyncTableBindingFactory::makeRegistry(syncTestZone, repositories)),
          queue(std::make_shared<SyncQueueRepository>(database.pool, identity, policy, false,
                                                      RepositoryTelemetry{})),
          cursors(std::make_shared<SyncCursorRepository>(database.pool, identity, policy, false,
                                                         RepositoryTelemetry{})),
          applier(std::make_shared<ConflictApplier>(*queue)),
          cloud(std::make_shared<InMemoryCloudKitDatabase>(std::move(server), syncTestUser)),
          pullService(std::make_shared<CloudKitPullService>(cloud, cursors, registry, applier)) {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::engineLive);
        Async::blockOn([this] { return cloud->ensureZone(syncTestZone); });
    }

    ~SyncDevice() { SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared); }

    SyncPullSummary pull() {
        return Async::blockOn([this] { return pullService->pull(); });
    }

    // What the drainer does with the outbox, one record per request so a conflict stays with its
    // row: each row goes up as a cloud record; a record the server holds newer is handed to the
    // applier, which queues the local copy again when it wins. Asset uploads are left alone.
    void drain() {
        for (int round = 0; round < 20; ++round) {
            const auto rows = queue->pending(1000);
            bool sent = false;
            for (const auto& row : rows) {
                if (row.operation == "asset_upload")
                    continue;
                sent = true;
                const auto record = RecordMapper::record(row.tableName, row.rowId, syncTestZone,
                                                         row.payloadJson.value_or("{}"));
                queue->deleteDrained({*row.id});
                try {
                    std::vector<SyncRecord> saving{record};
                    Async::blockOn([&] { return cloud->modifyRecords(saving, {}); });
                } catch (const SyncError& error) {
                    if (error.kind() != SyncError::Kind::serverRecordChanged)
                        throw;
                    applier->apply(*error.serverRecord(), *registry.binding(row.tableName));
                }
            }
            if (!sent)
                return;
        }
    }

    // The outbox rows other than asset uploads, as "table/operation/row id".
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        for (const auto& row : queue->pending(1000)) {
            if (row.operation != "asset_upload")
                out.push_back(row.tableName + "/" + row.operation + "/" + row.rowId);
        }
        return out;
    }
};

// A row as another device would have pushed it.
template <class Record>
SyncRecord cloudRecordOf(const Record& row) {
    return RecordMapper::record(std::string(Record::databaseTableName), row.id, syncTestZone,
                                syncPayloadJSON(row));
}

// A row with a fixed envelope, for placing exact copies on devices and in the zone.
template <class Record>
Record withEnvelope(Record row, const std::string& id, std::int64_t version, std::int64_t updatedAt,
                    const std::string& device,
                    std::optional<std::int64_t> deletedAt = std::nullopt) {
    row.id = id;
    row.userSub = "user-sub";
    row.originDeviceId = device;
    row.createdAt = 1;
    row.updatedAt = updatedAt;
    row.deletedAt = deletedAt;
    row.version = version;
    row.schemaVersion = 1;
    row.role = "owner";
    return row;
}

// Writes records straight into the zone, as other devices' pushes land.
inline void placeInZone(const std::shared_ptr<InMemoryCloudServer>& server,
                        std::vector<SyncRecord> records, std::vector<std::string> deletions = {}) {
    InMemoryCloudKitDatabase writer(server, syncTestUser);
    Async::blockOn([&] { return writer.ensureZone(syncTestZone); });
    // Each record alone, so the zone's change order is the order given.
    for (auto& record : records) {
        Async::blockOn([&] { return writer.fetchZoneChanges(syncTestZone, std::nullopt); });
        std::vector<SyncRecord> saving{record};
        Async::blockOn([&] { return writer.modifyRecords(saving, {}); });
    }
    std::vector<SyncRecordID> deleting;
    for (auto& name : deletions)
        deleting.push_back({name, syncTestZone});
    if (!deleting.empty())
        Async::blockOn([&] { return writer.modifyRecords({}, deleting); });
}

}  // namespace TembraCore::Testing
