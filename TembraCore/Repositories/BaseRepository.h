#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Task.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Database/SyncColumns.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One event per repository write, handed to the injected telemetry callback.
struct RepositoryTelemetryEvent {
    std::string table;
    MutationOp op = MutationOp::insert;
    double durationMs = 0;
    bool success = false;
    std::optional<TembraDatabaseError> failure;
    std::optional<std::int64_t> sqliteCode;

    bool operator==(const RepositoryTelemetryEvent&) const = default;
};

using RepositoryTelemetry = std::function<void(const RepositoryTelemetryEvent&)>;

// "INSERT [OR REPLACE | OR IGNORE] INTO "table" ("a", "b") VALUES (?, ?)".
std::string repositoryInsertStatement(std::string_view table, const ColumnValues& columns,
                                      InsertConflict conflict);

// The record-independent half of every repository: its fields and the authorized, audited, timed
// write path. Kept out of the template so the write path is compiled once.
class RepositoryCore {
  public:
    RepositoryCore(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                   std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, bool hasAuditLog,
                   RepositoryTelemetry telemetry, std::string tableName);
    virtual ~RepositoryCore() = default;

    const std::shared_ptr<SQLite::Pool>& pool() const { return pool_; }
    const IdentityContext& identity() const { return identity_; }
    const AuthorizationPolicy& authorizationPolicy() const { return *authorizationPolicy_; }
    bool hasAuditLog() const { return hasAuditLog_; }
    const std::string& tableName() const { return tableName_; }
    const TembraLogger& log() const { return log_; }

    // Runs the body as a read on the pool; any failure leaves as a TembraDatabaseError.
    template <class Body>
    auto read(Body&& body) const -> decltype(body(std::declval<SQLite::Connection&>())) {
        try {
            return pool_->read(std::forward<Body>(body));
        } catch (...) {
            throw TembraDatabaseError::from(std::current_exception());
        }
    }

    template <class Body>
    auto readAsync(Body body) const
        -> Async::Task<decltype(body(std::declval<SQLite::Connection&>()))> {
        co_await Async::resumeOn(Async::ThreadPool::shared());
        co_return read(std::move(body));
    }

    // The authorized, audited, timed write: asks the policy, records the decision and runs the
    // body in one write transaction, reports telemetry and logs the outcome. Every failure leaves
    // as a TembraDatabaseError.
    template <class Body>
    auto write(MutationOp op, Body&& body) -> decltype(body(std::declval<SQLite::Connection&>())) {
        using Result = decltype(body(std::declval<SQLite::Connection&>()));
        if constexpr (std::is_void_v<Result>) {
            performWrite(op, [&](SQLite::Connection& db) { body(db); });
        } else {
            std::optional<Result> result;
            performWrite(op, [&](SQLite::Connection& db) { result.emplace(body(db)); });
            return std::move(*result);
        }
    }

    template <class Body>
    auto writeAsync(MutationOp op, Body body)
        -> Async::Task<decltype(body(std::declval<SQLite::Connection&>()))> {
        co_await Async::resumeOn(Async::ThreadPool::shared());
        co_return write(op, std::move(body));
    }

    // Records a denial in a write transaction of its own.
    virtual void writeAuditRow(const AuthorizationRequest& request);
    virtual void reportTelemetry(MutationOp op, std::chrono::steady_clock::time_point start,
                                 bool success, std::optional<TembraDatabaseError> failure,
                                 std::optional<std::int64_t> sqliteCode);

  private:
    void performWrite(MutationOp op, const std::function<void(SQLite::Connection&)>& body);
    [[noreturn]] void fail(MutationOp op, std::chrono::steady_clock::time_point start,
                           std::exception_ptr error);

    std::shared_ptr<SQLite::Pool> pool_;
    IdentityContext identity_;
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy_;
    RepositoryTelemetry telemetry_;
    bool hasAuditLog_;
    std::string tableName_;
    TembraLogger log_;
};

// The repository of one record type over one table. Subclasses add their queries on top of
// read / readAsync / write / writeAsync.
template <PersistableModel Record>
class BaseRepository : public RepositoryCore {
  public:
    using RecordType = Record;

    BaseRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                   std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, bool hasAuditLog,
                   RepositoryTelemetry telemetry)
        : RepositoryCore(std::move(pool), std::move(identity), std::move(authorizationPolicy),
                         hasAuditLog, std::move(telemetry),
                         std::string(TableDescription<Record>::tableName())) {}

    virtual std::optional<Record> fetch(const std::string& id) {
        return read([&](SQLite::Connection& db) { return fetchByKey(db, id); });
    }

    virtual std::vector<Record> fetchAll() {
        return read([&](SQLite::Connection& db) {
            return fetchRecords(db, "SELECT * FROM " + SQLite::quoteIdentifier(tableName()));
        });
    }

    virtual Record insert(Record record) {
        return write(MutationOp::insert, [&](SQLite::Connection& db) {
            insertRow(db, record);
            return record;
        });
    }

    // Physical removal by primary key; a key without a row is not an error.
    virtual void delete_(const std::string& id) {
        write(MutationOp::delete_, [&](SQLite::Connection& db) {
            db.execute("DELETE FROM " + SQLite::quoteIdentifier(tableName()) + " WHERE " +
                           SQLite::quoteIdentifier(TableDescription<Record>::primaryKeyColumn()) +
                           " = ?",
                       {id});
        });
    }

  protected:
    BaseRepository(std::string tableName, std::shared_ptr<SQLite::Pool> pool,
                   IdentityContext identity,
                   std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, bool hasAuditLog,
                   RepositoryTelemetry telemetry)
        : RepositoryCore(std::move(pool), std::move(identity), std::move(authorizationPolicy),
                         hasAuditLog, std::move(telemetry), std::move(tableName)) {}

    // Row mapping shared by the queries of this class and its subclasses.
    static std::vector<Record> fetchRecords(SQLite::Connection& db, const std::string& sql,
                                            const SQLite::Arguments& arguments = {}) {
        std::vector<Record> records;
        for (const auto& row : db.fetchAll(sql, arguments))
            records.push_back(Record::fromRow(row));
        return records;
    }

    static std::optional<Record> fetchRecord(SQLite::Connection& db, const std::string& sql,
                                             const SQLite::Arguments& arguments = {}) {
        auto row = db.fetchOne(sql, arguments);
        if (!row)
            return std::nullopt;
        return Record::fromRow(*row);
    }

    std::optional<Record> fetchByKey(SQLite::Connection& db, const std::string& id) const {
        return fetchRecord(
            db,
            "SELECT * FROM " + SQLite::quoteIdentifier(tableName()) + " WHERE " +
                SQLite::quoteIdentifier(TableDescription<Record>::primaryKeyColumn()) + " = ?",
            {id});
    }

    // Inserts the record with its type's conflict policy.
    void insertRow(SQLite::Connection& db, const Record& record) const {
        const auto columns = record.columnValues();
        db.execute(repositoryInsertStatement(tableName(), columns,
                                             TableDescription<Record>::insertConflict()),
                   bindings(columns));
    }

    // Updates the row by primary key, inserting it when no row was updated.
    void saveRow(SQLite::Connection& db, const Record& record) const {
        db.save(tableName(), record.columnValues(),
                {std::string(TableDescription<Record>::primaryKeyColumn())});
    }

    static SQLite::Arguments bindings(const ColumnValues& columns) {
        std::vector<SQLite::Value> values;
        values.reserve(columns.size());
        for (const auto& [name, value] : columns)
            values.push_back(value);
        return SQLite::Arguments(std::move(values));
    }
};

}  // namespace TembraCore
