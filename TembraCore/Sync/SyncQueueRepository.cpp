#include "TembraCore/Sync/SyncQueueRepository.h"

#include <algorithm>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Sync/SyncMutationSignal.h"

namespace TembraCore {

template class BaseRepository<SyncQueueEntry>;

namespace sync_queue_repository_detail {

// Well below SQLite's bound on parameters of one statement.
constexpr std::size_t idsPerStatement = 500;

const std::string assetUploadWord(rawValue(MutationOp::assetUpload));

template <class T>
SQLite::Value optionalValue(const std::optional<T>& value) {
    return value ? SQLite::Value(*value) : SQLite::Value(nullptr);
}

}  // namespace sync_queue_repository_detail

MutationOp SyncQueueEntry::mutationOp() const {
    return mutationOpFromRawValue(operation).value_or(MutationOp::update);
}

SyncQueueEntry SyncQueueEntry::fromRow(const SQLite::Row& row) {
    SyncQueueEntry entry;
    entry.id = row.optionalInteger("id");
    entry.tableName = row.text("table_name");
    entry.rowId = row.text("row_id");
    entry.operation = row.text("operation");
    entry.payloadJson = row.optionalText("payload_json");
    entry.enqueuedAtMs = row.integer("enqueued_at_ms");
    entry.attempts = row.integer("attempts");
    entry.lastError = row.optionalText("last_error");
    return entry;
}

ColumnValues SyncQueueEntry::columnValues() const {
    using sync_queue_repository_detail::optionalValue;
    return {
        {"id", optionalValue(id)},
        {"table_name", tableName},
        {"row_id", rowId},
        {"operation", operation},
        {"payload_json", optionalValue(payloadJson)},
        {"enqueued_at_ms", enqueuedAtMs},
        {"attempts", attempts},
        {"last_error", optionalValue(lastError)},
    };
}

SyncQueueRepository::SyncQueueRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, bool hasAuditLog,
    RepositoryTelemetry telemetry)
    : BaseRepository(std::move(pool), std::move(identity), std::move(authorizationPolicy),
                     hasAuditLog, std::move(telemetry)),
      syncLog_("sync") {}

std::vector<SyncQueueEntry> SyncQueueRepository::pending(std::int64_t limit) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM sync_queue\nWHERE attempts < ?\n"
                            "ORDER BY enqueued_at_ms ASC, id ASC\nLIMIT ?",
                            {maxAttempts, std::max<std::int64_t>(limit, 0)});
    });
}

std::vector<SyncQueueEntry> SyncQueueRepository::deadLetters(std::int64_t limit) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM sync_queue\nWHERE attempts >= ?\n"
                            "ORDER BY enqueued_at_ms ASC, id ASC\nLIMIT ?",
                            {maxAttempts, std::max<std::int64_t>(limit, 0)});
    });
}

std::int64_t SyncQueueRepository::count(const std::string& sql,
                                        const SQLite::Arguments& arguments) {
    return read(
        [&](SQLite::Connection& db) { return db.fetchInteger(sql, arguments).value_or(0); });
}

std::int64_t SyncQueueRepository::pendingCount() {
    return count(
        "SELECT COUNT(*) FROM (\n    SELECT 1 FROM sync_queue WHERE attempts < ? LIMIT ?\n)",
        {maxAttempts, countCap});
}

std::int64_t SyncQueueRepository::deadLetterCount() {
    return count(
        "SELECT COUNT(*) FROM (\n    SELECT 1 FROM sync_queue WHERE attempts >= ? LIMIT ?\n)",
        {maxAttempts, countCap});
}

std::int64_t SyncQueueRepository::schemaMismatchDeadLetterCount() {
    return count(
        "SELECT COUNT(*) FROM (\n    SELECT 1 FROM sync_queue WHERE attempts >= ? AND "
        "last_error = ? LIMIT ?\n)",
        {maxAttempts, std::string("schemaMismatch"), countCap});
}

std::set<std::string> SyncQueueRepository::queuedRowIds() {
    return read([&](SQLite::Connection& db) {
        std::set<std::string> ids;
        for (const auto& row :
             db.fetchAll("SELECT DISTINCT row_id FROM sync_queue WHERE operation <> ?",
                         {sync_queue_repository_detail::assetUploadWord}))
            ids.insert(row.text("row_id"));
        return ids;
    });
}

bool SyncQueueRepository::hasQueuedMutation(const std::string& table, const std::string& rowId) {
    return read([&](SQLite::Connection& db) { return hasQueuedMutation(db, table, rowId); });
}

bool SyncQueueRepository::hasQueuedMutation(SQLite::Connection& db, const std::string& table,
                                            const std::string& rowId) {
    return db.fetchInteger(
                 "SELECT EXISTS (\n    SELECT 1 FROM sync_queue\n"
                 "    WHERE table_name = ? AND row_id = ? AND operation <> ?\n)",
                 {table, rowId, sync_queue_repository_detail::assetUploadWord})
               .value_or(0) != 0;
}

std::int64_t SyncQueueRepository::reviveDeadLetters() {
    const std::int64_t revived = write(MutationOp::update, [&](SQLite::Connection& db) {
        db.execute("UPDATE sync_queue SET attempts = 0, last_error = NULL WHERE attempts >= ?",
                   {maxAttempts});
        return static_cast<std::int64_t>(db.changes());
    });
    if (revived > 0)
        syncLog_.info("revived " + std::to_string(revived) +
                      " dead-lettered sync_queue rows for retry");
    return revived;
}

void SyncQueueRepository::forEachIdChunk(SQLite::Connection& db,
                                         const std::vector<std::int64_t>& ids,
                                         const std::string& head,
                                         const std::vector<SQLite::Value>& leading) {
    using sync_queue_repository_detail::idsPerStatement;
    for (std::size_t start = 0; start < ids.size(); start += idsPerStatement) {
        const std::size_t end = std::min(ids.size(), start + idsPerStatement);
        std::string sql = head;
        std::vector<SQLite::Value> arguments = leading;
        for (std::size_t index = start; index < end; ++index) {
            sql += index == start ? "?" : ",?";
            arguments.emplace_back(ids[index]);
        }
        sql += ")";
        db.execute(sql, SQLite::Arguments(std::move(arguments)));
    }
}

void SyncQueueRepository::recordFailure(const std::vector<std::int64_t>& ids,
                                        const std::string& error) {
    if (ids.empty())
        return;
    write(MutationOp::update, [&](SQLite::Connection& db) {
        forEachIdChunk(
            db, ids,
            "UPDATE sync_queue\nSET attempts = attempts + 1, last_error = ?\nWHERE id IN (",
            {error});
    });
}

void SyncQueueRepository::deleteDrained(const std::vector<std::int64_t>& ids) {
    if (ids.empty())
        return;
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        forEachIdChunk(db, ids, "DELETE FROM sync_queue WHERE id IN (", {});
    });
    syncLog_.debug("evicted " + std::to_string(ids.size()) + " drained sync_queue rows");
}

std::int64_t SyncQueueRepository::pruneOldest(std::int64_t limit) {
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute(
            "DELETE FROM sync_queue WHERE id IN (\n"
            "    SELECT id FROM sync_queue ORDER BY id ASC LIMIT ?\n)",
            {std::max<std::int64_t>(limit, 0)});
        return static_cast<std::int64_t>(db.changes());
    });
}

void SyncQueueRepository::enqueueSeedRows(const std::vector<SyncSeedEnqueueRow>& rows) {
    using sync_queue_repository_detail::assetUploadWord;
    using sync_queue_repository_detail::optionalValue;
    if (rows.empty())
        return;
    write(MutationOp::insert, [&](SQLite::Connection& db) {
        for (const auto& row : rows) {
            if (row.op == MutationOp::assetUpload)
                db.execute(
                    "    DELETE FROM sync_queue\n"
                    "    WHERE table_name = ? AND row_id = ? AND operation = ?",
                    {row.table, row.rowID, assetUploadWord});
            else
                db.execute(
                    "    DELETE FROM sync_queue\n"
                    "    WHERE table_name = ? AND row_id = ? AND operation <> ?",
                    {row.table, row.rowID, assetUploadWord});
            db.execute(
                "    INSERT INTO sync_queue\n"
                "        (table_name, row_id, operation, payload_json, enqueued_at_ms, "
                "attempts)\n    VALUES (?, ?, ?, ?, ?, 0)",
                {row.table, row.rowID, std::string(rawValue(row.op)),
                 optionalValue(row.payloadJSON), UTCClock::nowMillis()});
            SyncMutationSignal::signalAfterCommit(db, identity().accountId);
        }
    });
}

}  // namespace TembraCore
