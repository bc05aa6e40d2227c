#pragma once

// Our thin access layer over sqlite3: connections, statements with bound values, rows read by
// column name, transactions with callbacks that run once a transaction has really committed or
// rolled back, connection pools in write-ahead-log mode (one writer, several readers), suspension,
// and a migrator that keeps a log of applied steps in the file.
//
// Every statement binds its values; no SQL is ever assembled from input. Errors are SQLite::Error
// with SQLite's extended result code.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Async/UniqueFunction.h"

struct sqlite3;
struct sqlite3_stmt;

namespace SQLite {

// A failure reported by SQLite.
class Error : public std::exception {
  public:
    Error(int extendedCode, std::string message);
    int extendedCode() const { return extendedCode_; }
    int primaryCode() const { return extendedCode_ & 0xFF; }
    // SQLite's own message; empty when it gave none.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override;

  private:
    int extendedCode_;
    std::string message_;
    std::string what_;
};

using Blob = std::vector<std::uint8_t>;
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

// Arguments of one statement: positional ("?") or named (":name", given without the colon).
struct Arguments {
    Arguments() = default;
    Arguments(std::initializer_list<Value> positional) : positional(positional) {}
    Arguments(std::vector<Value> positional) : positional(std::move(positional)) {}
    Arguments(std::vector<std::pair<std::string, Value>> named) : named(std::move(named)) {}

    std::vector<Value> positional;
    std::vector<std::pair<std::string, Value>> named;
    bool empty() const { return positional.empty() && named.empty(); }
};

// One result row, read by column name.
class Row {
  public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

    const Value& operator[](std::string_view column) const;  // throws std::out_of_range
    const Value& at(std::size_t index) const { return values_.at(index); }
    bool hasColumn(std::string_view column) const;
    bool isNull(std::string_view column) const;

    std::int64_t integer(std::string_view column) const;  // NULL reads as 0
    std::optional<std::int64_t> optionalInteger(std::string_view column) const;
    double real(std::string_view column) const;
    std::string text(std::string_view column) const;  // NULL reads as ""
    std::optional<std::string> optionalText(std::string_view column) const;
    Blob blob(std::string_view column) const;

    const std::vector<std::string>& columns() const { return *columns_; }
    const std::vector<Value>& values() const { return values_; }

  private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

class Connection {
  public:
    Connection(const std::filesystem::path& path, bool readOnly);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with arguments, or several statements when there are none.
    void execute(std::string_view sql, const Arguments& arguments = {});
    std::vector<Row> fetchAll(std::string_view sql, const Arguments& arguments = {});
    std::optional<Row> fetchOne(std::string_view sql, const Arguments& arguments = {});
    // The first column of the first row; nothing for no row or NULL.
    std::optional<std::int64_t> fetchInteger(std::string_view sql, const Arguments& arguments = {});
    std::optional<std::string> fetchText(std::string_view sql, const Arguments& arguments = {});

    // Inserts, updates or upserts a row by its primary key columns.
    void insert(std::string_view table, const std::vector<std::pair<std::string, Value>>& columns);
    // Returns whether a row was updated.
    bool update(std::string_view table, const std::vector<std::pair<std::string, Value>>& columns,
                const std::vector<std::string>& primaryKey);
    void save(std::string_view table, const std::vector<std::pair<std::string, Value>>& columns,
              const std::vector<std::string>& primaryKey);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool isReadOnly() const { return readOnly_; }
    bool isInTransaction() const;
    sqlite3* handle() const { return db_; }

    // Within a transaction: runs `callback(true)` once it has committed (the commit is durable
    // by then), `callback(false)` when it rolled back. Outside a transaction: runs it at once with
    // true.
    void afterTransaction(Async::UniqueFunction<void(bool committed)> callback);

    // Transactions on this connection; the body's error rolls back and is rethrown.
    template <class Body>
    auto transaction(bool immediate, Body&& body) -> decltype(body(*this)) {
        begin(immediate);
        try {
            if constexpr (std::is_void_v<decltype(body(*this))>) {
                body(*this);
                commit();
            } else {
                auto result = body(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    void interrupt();

  private:
    void begin(bool immediate);
    void commit();
    void rollback();
    void finishTransaction(bool committed);

    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::vector<Async::UniqueFunction<void(bool)>> transactionCallbacks_;
    int nestedDepth_ = 0;
};

struct Configuration {
    std::string label;
    bool foreignKeysEnabled = true;
    // Journal mode write-ahead log; how long a busy connection waits for a lock.
    double busyTimeoutSeconds = 5.0;
    // 0 makes a single-connection queue: reads run on the writer too.
    int maximumReaderCount = 5;
    // Pools that observe suspension refuse work (SQLITE_INTERRUPT) between the suspend and resume
    // notifications and interrupt statements running when it arrives.
    bool observesSuspension = true;
    // Runs on every new connection, after the layer's own settings.
    std::function<void(Connection&)> prepareConnection = nullptr;
};

// A pool on one file: one writer connection and up to `maximumReaderCount` readers. Safe to use
// from any thread; writes are serialised on the writer.
class Pool : public std::enable_shared_from_this<Pool> {
  public:
    static std::shared_ptr<Pool> open(const std::filesystem::path& path,
                                      Configuration configuration);
    ~Pool();

    const std::string& label() const { return configuration_.label; }
    const std::filesystem::path& path() const { return path_; }

    // The body runs in an immediate write transaction on the writer.
    template <class Body>
    auto write(Body&& body) -> decltype(body(std::declval<Connection&>())) {
        auto lease = leaseWriter();
        return lease.connection().transaction(true, std::forward<Body>(body));
    }
    // The body runs on the writer outside any transaction.
    template <class Body>
    auto writeWithoutTransaction(Body&& body) -> decltype(body(std::declval<Connection&>())) {
        auto lease = leaseWriter();
        return body(lease.connection());
    }
    // The body runs in a deferred read transaction on a reader, which sees one snapshot.
    template <class Body>
    auto read(Body&& body) -> decltype(body(std::declval<Connection&>())) {
        auto lease = leaseReader();
        return lease.connection().transaction(false, std::forward<Body>(body));
    }

    // Suspension, usually through the process-wide notifications below.
    void suspend();
    void resume();
    bool isSuspended() const;

    class Lease {
      public:
        Lease(Pool& pool, Connection* connection, bool writer);
        Lease(Lease&& other) noexcept;
        ~Lease();
        Connection& connection() { return *connection_; }

      private:
        Pool* pool_;
        Connection* connection_;
        bool writer_;
    };
    Lease leaseWriter();
    Lease leaseReader();

  private:
    Pool(std::filesystem::path path, Configuration configuration);
    std::unique_ptr<Connection> makeConnection(bool readOnly);
    void release(Connection* connection, bool writer);
    void checkNotSuspended() const;

    struct State;
    std::filesystem::path path_;
    Configuration configuration_;
    std::unique_ptr<State> state_;
};

// The process-wide suspend and resume notifications that pools observe.
void postSuspendNotification();
void postResumeNotification();

// Named steps applied in registration order, each in its own immediate transaction, recorded in
// the file's log table so that each runs once per file.
class Migrator {
  public:
    using Step = std::function<void(Connection&)>;

    void registerMigration(std::string identifier, Step step);
    const std::vector<std::string>& registeredIdentifiers() const { return identifiers_; }

    // Every identifier in the file's log, registered or not; empty when there is no log yet.
    static std::vector<std::string> appliedIdentifiers(Connection& connection);
    // Whether the log holds an identifier this migrator does not register (a newer build wrote it).
    bool hasBeenSuperseded(Connection& connection) const;
    // Applies the pending steps through the pool's writer. Foreign keys are checked at the end of
    // each step; a violation fails the step. A failing step rolls back with its log row.
    void migrate(Pool& pool) const;

  private:
    std::vector<std::string> identifiers_;
    std::vector<Step> steps_;
};

// A double-quoted SQL identifier, for table and column names that come from record descriptions.
std::string quoteIdentifier(std::string_view name);

// The name of the migration log table.
inline constexpr std::string_view migrationLogTable = "tembra_migrations";

}  // namespace SQLite
