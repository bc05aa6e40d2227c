#include "TembraCore/Sync/SyncQueueGate.h"

#include <mutex>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Sync/SyncMutationSignal.h"

namespace TembraCore {

namespace {

std::mutex gateLock;
SyncQueueGate::DrainAvailability gateAvailability = SyncQueueGate::DrainAvailability::undeclared;

}  // namespace

void SyncQueueGate::declare(DrainAvailability availability) {
    std::lock_guard guard(gateLock);
    gateAvailability = availability;
}

SyncQueueGate::DrainAvailability SyncQueueGate::availability() {
    std::lock_guard guard(gateLock);
    return gateAvailability;
}

bool SyncQueueGate::allowsOutboxWrites() {
    return availability() != DrainAvailability::noEngine;
}

std::string_view rawValue(SyncQueueGate::DrainAvailability availability) {
    switch (availability) {
        case SyncQueueGate::DrainAvailability::undeclared:
            return "undeclared";
        case SyncQueueGate::DrainAvailability::engineLive:
            return "engineLive";
        case SyncQueueGate::DrainAvailability::noEngine:
            return "noEngine";
        case SyncQueueGate::DrainAvailability::engineDisabled:
            return "engineDisabled";
    }
    return "undeclared";
}

namespace SyncQueue {

void enqueue(SQLite::Connection& db, std::string_view table, std::string_view rowId,
             MutationOp operation, const std::function<std::string()>& payload,
             const std::string& accountId) {
    if (!syncedTableNames().contains(table))
        return;
    const std::string payloadJSON = payload();
    if (!SyncQueueGate::allowsOutboxWrites())
        return;
    const std::string assetUpload(rawValue(MutationOp::assetUpload));
    const char* coalesce =
        operation == MutationOp::assetUpload
            ? "DELETE FROM sync_queue WHERE table_name = ? AND row_id = ? AND operation = ?"
            : "DELETE FROM sync_queue WHERE table_name = ? AND row_id = ? AND operation <> ?";
    db.execute(coalesce, {std::string(table), std::string(rowId), assetUpload});
    db.execute(
        "INSERT INTO sync_queue "
        "(table_name, row_id, operation, payload_json, enqueued_at_ms, attempts) "
        "VALUES (?, ?, ?, ?, ?, 0)",
        {std::string(table), std::string(rowId), std::string(rawValue(operation)), payloadJSON,
         UTCClock::nowMillis()});
    SyncMutationSignal::signalAfterCommit(db, accountId);
}

}  // namespace SyncQueue

}  // namespace TembraCore
