#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// One row of the outbox "sync_queue". Device-local bookkeeping: never synced itself.
struct SyncQueueEntry {
    static constexpr std::string_view databaseTableName = "sync_queue";
    static constexpr std::string_view primaryKeyColumn = "id";

    std::optional<std::int64_t> id;  // absent before the row is inserted
    std::string tableName;
    std::string rowId;
    std::string operation;  // an outbox word: "insert", "update", "soft_delete", ...
    std::optional<std::string> payloadJson;
    std::int64_t enqueuedAtMs = 0;  // milliseconds since 1970 (UTC)
    std::int64_t attempts = 0;      // failed pushes so far
    std::optional<std::string> lastError;

    // The operation as a MutationOp; a word that is none of the five reads as `update`.
    MutationOp mutationOp() const;

    static SyncQueueEntry fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const SyncQueueEntry&) const = default;
};

static_assert(ConfigRecord<SyncQueueEntry>);

// One outbox row to queue while seeding a zone.
struct SyncSeedEnqueueRow {
    std::string table;
    std::string rowID;
    MutationOp op = MutationOp::insert;
    std::optional<std::string> payloadJSON;

    bool operator==(const SyncSeedEnqueueRow&) const = default;
};

// Whether a synced row has a change waiting in the outbox (asset uploads aside).
class QueuedMutationProbing {
  public:
    virtual ~QueuedMutationProbing() = default;
    virtual bool hasQueuedMutation(const std::string& table, const std::string& rowId) = 0;
};

extern template class BaseRepository<SyncQueueEntry>;

// The one reader and maintainer of the outbox: paged reads, bounded counts, attempt accounting,
// dead letters, eviction and the seed enqueue. A row with `maxAttempts` failed pushes is a dead
// letter: it stays, is no longer pending and is counted apart until revived. Failures are thrown
// as TembraDatabaseError and leave the table as it was.
class SyncQueueRepository final : public BaseRepository<SyncQueueEntry>,
                                  public QueuedMutationProbing {
  public:
    static constexpr std::int64_t maxAttempts = 8;
    static constexpr std::int64_t countCap = 1000;

    SyncQueueRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                        std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                        bool hasAuditLog, RepositoryTelemetry telemetry);

    // Oldest first (by queue time, then id); a negative limit reads nothing.
    std::vector<SyncQueueEntry> pending(std::int64_t limit);
    std::vector<SyncQueueEntry> deadLetters(std::int64_t limit);
    // Each stops counting at `countCap`.
    std::int64_t pendingCount();
    std::int64_t deadLetterCount();
    std::int64_t schemaMismatchDeadLetterCount();
    // Rows with any queued operation other than an asset upload, dead letters included.
    std::set<std::string> queuedRowIds();

    bool hasQueuedMutation(const std::string& table, const std::string& rowId) override;
    // The same question inside the caller's open transaction.
    static bool hasQueuedMutation(SQLite::Connection& db, const std::string& table,
                                  const std::string& rowId);

    // Turns every dead letter back into a pending row; returns how many.
    std::int64_t reviveDeadLetters();
    void recordFailure(const std::vector<std::int64_t>& ids, const std::string& error);
    void deleteDrained(const std::vector<std::int64_t>& ids);
    // Deletes the `limit` rows of lowest id; returns how many went.
    std::int64_t pruneOldest(std::int64_t limit);
    // One transaction for the whole list: each row replaces the queued rows of its kind (an asset
    // upload only an asset upload, any other operation every other non-asset operation) and the
    // commit wakes the account's sync engine. Does not consult the drain gate.
    void enqueueSeedRows(const std::vector<SyncSeedEnqueueRow>& rows);

  private:
    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments);
    void forEachIdChunk(SQLite::Connection& db, const std::vector<std::int64_t>& ids,
                        const std::string& head, const std::vector<SQLite::Value>& leading);

    TembraLogger syncLog_;
};

}  // namespace TembraCore
