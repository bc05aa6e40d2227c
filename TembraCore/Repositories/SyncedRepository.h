#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Repositories/BaseRepository.h"
#include "TembraCore/Sync/ApplyBatch.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"
#include "TembraCore/Sync/SyncQueueGate.h"

namespace TembraCore {

// The schema generation stamped into every row a synced repository writes.
int currentSyncSchemaVersion();

// The fatal sentence of a refused physical delete, also the refusal's log line.
inline constexpr std::string_view physicalDeletionRefusal =
    "physical deletion of user-owned data is forbidden";

// The repository of a user-owned, synced table: every write stamps the envelope, deletes are soft,
// and each write queues one coalesced outbox row in the same transaction. Reads see live rows.
template <UserOwnedRecord Record>
class SyncedRepository : public BaseRepository<Record> {
    using Base = BaseRepository<Record>;

  public:
    using BatchWriteOutcome = TembraCore::BatchWriteOutcome<Record>;

    SyncedRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                     std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                     RepositoryTelemetry telemetry)
        : SyncedRepository(std::string(TableDescription<Record>::tableName()), std::move(pool),
                           std::move(identity), std::move(authorizationPolicy),
                           std::move(telemetry)) {}

    // The live row with that id.
    std::optional<Record> fetch(const std::string& id) override {
        return this->read([&](SQLite::Connection& db) { return fetchLive(db, id); });
    }

    // All live rows, newest `updated_at` first.
    std::vector<Record> fetchAll() override {
        return this->read([&](SQLite::Connection& db) {
            return Base::fetchRecords(db, "SELECT * FROM " + table() +
                                              " WHERE deleted_at IS NULL ORDER BY updated_at DESC");
        });
    }

    // Upsert: stamps, stores and queues the record; returns it as stored.
    Record insert(Record record) override {
        return this->write(MutationOp::insert, [&](SQLite::Connection& db) {
            persist(record, db);
            return record;
        });
    }

    // User-owned rows are never removed physically; the refusal is an error, not the end of the
    // process, so a caller in the middle of a recording survives it.
    void delete_(const std::string&) override {
        this->log().error(physicalDeletionRefusal);
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    }

    virtual Async::Task<std::optional<Record>> fetchAsync(std::string id) {
        return this->readAsync([this, id](SQLite::Connection& db) { return fetchLive(db, id); });
    }

    virtual std::int64_t countDeleted() {
        return this->read([&](SQLite::Connection& db) {
            return db
                .fetchInteger("SELECT COUNT(*) FROM " + table() + " WHERE deleted_at IS NOT NULL")
                .value_or(0);
        });
    }

    virtual Async::Task<Record> insertAsync(Record record) {
        return this->writeAsync(MutationOp::insert, [this, record](SQLite::Connection& db) mutable {
            persist(record, db);
            return record;
        });
    }

    // Soft delete by id; an id without a row writes nothing and is not an error.
    virtual void softDelete(const std::string& id) {
        this->write(MutationOp::softDelete, [&](SQLite::Connection& db) { softDeleteRow(id, db); });
    }

    virtual Async::Task<void> softDeleteAsync(std::string id) {
        return this->writeAsync(MutationOp::softDelete,
                                [this, id](SQLite::Connection& db) { softDeleteRow(id, db); });
    }

    // Stores a record the cloud sync produced, unstamped. The winner of a conflict is queued again
    // so that it is pushed back out; a pulled change is not.
    virtual Record applyRemote(Record record, bool resolvedWinner) {
        const auto op = record.deletedAt ? MutationOp::softDelete : MutationOp::update;
        return this->write(op, [&](SQLite::Connection& db) {
            writeRemoteRow(record, db);
            if (resolvedWinner)
                enqueue(record, op, db);
            this->log().debug(this->tableName() +
                              (resolvedWinner ? " resolved-winner" : " apply-remote") +
                              " id=" + record.id + " v=" + std::to_string(record.version));
            return record;
        });
    }

    // Stores a record for applyRemote: update by primary key, insert when no row was updated.
    virtual void writeRemoteRow(Record& record, SQLite::Connection& db) {
        this->saveRow(db, record);
    }

    // The row whether live or soft-deleted.
    virtual std::optional<Record> fetchIncludingDeleted(const std::string& id) {
        return this->read([&](SQLite::Connection& db) { return this->fetchByKey(db, id); });
    }

    // Up to `limit` rows, live and soft-deleted, by ascending id, after `after` when given.
    virtual std::vector<Record> page(std::optional<std::string> after, std::int64_t limit) {
        return this->read([&](SQLite::Connection& db) {
            if (after)
                return Base::fetchRecords(
                    db, "SELECT * FROM " + table() + " WHERE id > ? ORDER BY id ASC LIMIT ?",
                    {*after, limit});
            return Base::fetchRecords(db, "SELECT * FROM " + table() + " ORDER BY id ASC LIMIT ?",
                                      {limit});
        });
    }

    // Inside an open write transaction: stamps, stores and queues one record, in place.
    virtual void persist(Record& record, SQLite::Connection& db) {
        const bool isInsert = !rowExists(record.id, db);
        stampEnvelope(record, this->identity(), isInsert);
        writeRow(record, isInsert, db);
        enqueue(record, isInsert ? MutationOp::insert : MutationOp::update, db);
        this->log().debug(this->tableName() + (isInsert ? " insert" : " update") +
                          " id=" + record.id + " v=" + std::to_string(record.version));
    }

    // Stores a stamped record for persist; by default exactly as writeRemoteRow does.
    virtual void writeRow(Record& record, bool isInsert, SQLite::Connection& db) {
        static_cast<void>(isInsert);
        this->saveRow(db, record);
    }

    // Upserts and soft-deletes in one transaction; each row runs in its own savepoint, so a row
    // that fails is rolled back whole, reported in the outcome, and the others still commit.
    BatchWriteOutcome applyBatch(std::vector<Record> upserts,
                                 std::vector<std::string> softDeletes) {
        BatchWriteOutcome outcome;
        if (upserts.empty() && softDeletes.empty())
            return outcome;
        outcome.upserts.resize(upserts.size());
        outcome.softDeletes.assign(softDeletes.size(), false);
        const auto op = upserts.empty() ? MutationOp::softDelete : MutationOp::insert;
        this->write(op, [&](SQLite::Connection& db) {
            outcome.upsertFailures = applyBatchRows(
                db, upserts.size(),
                [&](std::size_t index) {
                    Record copy = upserts[index];
                    persist(copy, db);
                    outcome.upserts[index] = std::move(copy);
                },
                this->log(),
                this->tableName() + " batch upsert row failed — row skipped, batch continues");
            outcome.softDeleteFailures = applyBatchRows(
                db, softDeletes.size(),
                [&](std::size_t index) {
                    outcome.softDeletes[index] = softDeleteRow(softDeletes[index], db);
                },
                this->log(),
                this->tableName() + " batch soft-delete row failed — row skipped, batch continues");
        });
        return outcome;
    }

    // The envelope of a local write: a fresh id, creation time and version 1 for an insert, the
    // next version for an update; the writer's identity and the schema generation for both.
    static void stampEnvelope(Record& record, const IdentityContext& identity, bool isInsert) {
        const auto now = UTCClock::nowMillis();
        if (isInsert) {
            record.id = UUIDv7::make().text();
            record.createdAt = now;
            record.version = 1;
        } else {
            record.version += 1;
        }
        record.updatedAt = now;
        stampWriter(record, identity);
    }

    // Whether a row with this id exists, live or soft-deleted.
    bool rowExists(const std::string& id, SQLite::Connection& db) const {
        return db.fetchInteger("SELECT COUNT(*) FROM " + table() + " WHERE id = ?", {id})
                   .value_or(0) > 0;
    }

    // The outbox write of one record (see SyncQueue::enqueue).
    void enqueue(const Record& record, MutationOp operation, SQLite::Connection& db) const {
        SyncQueue::enqueue(
            db, this->tableName(), record.id, operation,
            [&record] { return TembraCore::syncPayloadJSON(record); }, this->identity().accountId);
    }

    static std::string syncPayloadJSON(const Record& record) {
        return TembraCore::syncPayloadJSON(record);
    }

  protected:
    // For repositories bound to a named table.
    SyncedRepository(std::string tableName, std::shared_ptr<SQLite::Pool> pool,
                     IdentityContext identity,
                     std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                     RepositoryTelemetry telemetry)
        : Base(std::move(tableName), std::move(pool), std::move(identity),
               std::move(authorizationPolicy), true, std::move(telemetry)) {}

    std::string table() const { return SQLite::quoteIdentifier(this->tableName()); }

    std::optional<Record> fetchLive(SQLite::Connection& db, const std::string& id) const {
        return Base::fetchRecord(
            db, "SELECT * FROM " + table() + " WHERE id = ? AND deleted_at IS NULL", {id});
    }

    // Soft-deletes one row inside the open transaction; false when there is no such row.
    bool softDeleteRow(const std::string& id, SQLite::Connection& db) {
        auto record = this->fetchByKey(db, id);
        if (!record)
            return false;
        const auto now = UTCClock::nowMillis();
        record->deletedAt = now;
        record->updatedAt = now;
        record->version += 1;
        stampWriter(*record, this->identity());
        db.update(this->tableName(), record->columnValues(), {"id"});
        enqueue(*record, MutationOp::softDelete, db);
        this->log().debug(this->tableName() + " soft_delete id=" + id +
                          " v=" + std::to_string(record->version));
        return true;
    }

  private:
    static void stampWriter(Record& record, const IdentityContext& identity) {
        record.userSub = identity.userSub;
        record.originDeviceId = identity.deviceId;
        record.role = identity.role;
        record.schemaVersion = currentSyncSchemaVersion();
    }
};

}  // namespace TembraCore
