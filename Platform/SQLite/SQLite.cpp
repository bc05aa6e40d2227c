#include "Platform/SQLite/SQLite.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace SQLite {

namespace {

Error lastError(sqlite3* db) {
    return Error(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK)
        throw lastError(db);
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ';';
    });
}

void bindValue(sqlite3* db, sqlite3_stmt* statement, int index, const Value& value) {
    int code = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        code = sqlite3_bind_null(statement, index);
    } else if (auto* integer = std::get_if<std::int64_t>(&value)) {
        code = sqlite3_bind_int64(statement, index, *integer);
    } else if (auto* real = std::get_if<double>(&value)) {
        code = sqlite3_bind_double(statement, index, *real);
    } else if (auto* text = std::get_if<std::string>(&value)) {
        code = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    } else if (auto* blob = std::get_if<Blob>(&value)) {
        code = sqlite3_bind_blob64(statement, index, blob->data(), blob->size(), SQLITE_TRANSIENT);
    }
    check(db, code);
}

void bindArguments(sqlite3* db, sqlite3_stmt* statement, const Arguments& arguments) {
    const int expected = sqlite3_bind_parameter_count(statement);
    if (!arguments.positional.empty()) {
        if (static_cast<int>(arguments.positional.size()) != expected) {
            throw Error(SQLITE_RANGE, "statement expects " + std::to_string(expected) +
                                          " arguments, got " +
                                          std::to_string(arguments.positional.size()));
        }
        for (std::size_t i = 0; i < arguments.positional.size(); ++i) {
            bindValue(db, statement, static_cast<int>(i + 1), arguments.positional[i]);
        }
        return;
    }
    for (const auto& [name, value] : arguments.named) {
        int index = 0;
        for (const char* prefix : {":", "@", "$"}) {
            index = sqlite3_bind_parameter_index(statement, (prefix + name).c_str());
            if (index != 0)
                break;
        }
        if (index == 0)
            throw Error(SQLITE_RANGE, "statement has no parameter named " + name);
        bindValue(db, statement, index, value);
    }
}

Value columnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, index);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            return std::string(text,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        }
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
            return Blob(bytes, bytes + sqlite3_column_bytes(statement, index));
        }
        default:
            return nullptr;
    }
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

Error::Error(int extendedCode, std::string message)
    : extendedCode_(extendedCode), message_(std::move(message)) {
    what_ =
        "sqlite error " + std::to_string(extendedCode_) + (message_.empty() ? "" : ": " + message_);
}

const char* Error::what() const noexcept {
    return what_.c_str();
}

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const Value& Row::operator[](std::string_view column) const {
    for (std::size_t i = 0; i < columns_->size(); ++i) {
        if ((*columns_)[i] == column)
            return values_[i];
    }
    throw std::out_of_range("no column " + std::string(column));
}

bool Row::hasColumn(std::string_view column) const {
    return std::find(columns_->begin(), columns_->end(), column) != columns_->end();
}

bool Row::isNull(std::string_view column) const {
    return std::holds_alternative<std::nullptr_t>((*this)[column]);
}

std::int64_t Row::integer(std::string_view column) const {
    return optionalInteger(column).value_or(0);
}

std::optional<std::int64_t> Row::optionalInteger(std::string_view column) const {
    const Value& value = (*this)[column];
    if (auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    if (auto* real = std::get_if<double>(&value))
        return static_cast<std::int64_t>(*real);
    if (auto* text = std::get_if<std::string>(&value))
        return std::stoll(*text);
    return std::nullopt;
}

double Row::real(std::string_view column) const {
    const Value& value = (*this)[column];
    if (auto* real = std::get_if<double>(&value))
        return *real;
    if (auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    return 0;
}

std::string Row::text(std::string_view column) const {
    return optionalText(column).value_or("");
}

std::optional<std::string> Row::optionalText(std::string_view column) const {
    const Value& value = (*this)[column];
    if (auto* text = std::get_if<std::string>(&value))
        return *text;
    if (auto* integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (auto* real = std::get_if<double>(&value))
        return std::to_string(*real);
    if (auto* blob = std::get_if<Blob>(&value))
        return std::string(blob->begin(), blob->end());
    return std::nullopt;
}

Blob Row::blob(std::string_view column) const {
    const Value& value = (*this)[column];
    if (auto* blob = std::get_if<Blob>(&value))
        return *blob;
    if (auto* text = std::get_if<std::string>(&value))
        return Blob(text->begin(), text->end());
    return {};
}

// ---------------------------------------------------------------------------------------------

Connection::Connection(const std::filesystem::path& path, bool readOnly) : readOnly_(readOnly) {
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        Error error = db_ ? lastError(db_) : Error(code, sqlite3_errstr(code));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

namespace {

// Steps a prepared statement to the end, collecting rows when asked.
void run(sqlite3* db, sqlite3_stmt* statement, std::vector<Row>* rows, std::size_t limit) {
    std::shared_ptr<std::vector<std::string>> columns;
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            return;
        if (code != SQLITE_ROW)
            throw lastError(db);
        if (rows == nullptr)
            continue;
        const int count = sqlite3_column_count(statement);
        if (!columns) {
            columns = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < count; ++i)
                columns->emplace_back(sqlite3_column_name(statement, i));
        }
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            values.push_back(columnValue(statement, i));
        rows->emplace_back(columns, std::move(values));
        if (rows->size() >= limit)
            return;
    }
}

std::vector<Row> query(sqlite3* db, std::string_view sql, const Arguments& arguments,
                       std::vector<Row>* rows, std::size_t limit) {
    const char* cursor = sql.data();
    const char* end = sql.data() + sql.size();
    bool first = true;
    while (cursor < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        check(db, sqlite3_prepare_v2(db, cursor, static_cast<int>(end - cursor), &raw, &tail));
        StatementPtr statement(raw);
        cursor = tail;
        if (!statement)
            continue;  // a comment or blank between statements
        if (!arguments.empty()) {
            if (!first ||
                !isBlank(std::string_view(cursor, static_cast<std::size_t>(end - cursor)))) {
                throw Error(SQLITE_MISUSE, "arguments are bound to a single statement only");
            }
            bindArguments(db, statement.get(), arguments);
        }
        run(db, statement.get(), rows, limit);
        first = false;
    }
    return {};
}

}  // namespace

void Connection::execute(std::string_view sql, const Arguments& arguments) {
    query(db_, sql, arguments, nullptr, 0);
}

std::vector<Row> Connection::fetchAll(std::string_view sql, const Arguments& arguments) {
    std::vector<Row> rows;
    query(db_, sql, arguments, &rows, static_cast<std::size_t>(-1));
    return rows;
}

std::optional<Row> Connection::fetchOne(std::string_view sql, const Arguments& arguments) {
    std::vector<Row> rows;
    query(db_, sql, arguments, &rows, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<std::int64_t> Connection::fetchInteger(std::string_view sql,
                                                     const Arguments& arguments) {
    auto row = fetchOne(sql, arguments);
    if (!row || row->values().empty())
        return std::nullopt;
    if (auto* integer = std::get_if<std::int64_t>(&row->at(0)))
        return *integer;
    return std::nullopt;
}

std::optional<std::string> Connection::fetchText(std::string_view sql, const Arguments& arguments) {
    auto row = fetchOne(sql, arguments);
    if (!row || row->values().empty())
        return std::nullopt;
    if (auto* text = std::get_if<std::string>(&row->at(0)))
        return *text;
    return std::nullopt;
}

void Connection::insert(std::string_view table,
                        const std::vector<std::pair<std::string, Value>>& columns) {
    std::string names, marks;
    std::vector<Value> values;
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + quoteIdentifier(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    execute("INSERT INTO " + quoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")",
            Arguments(std::move(values)));
}

bool Connection::update(std::string_view table,
                        const std::vector<std::pair<std::string, Value>>& columns,
                        const std::vector<std::string>& primaryKey) {
    std::string assignments, condition;
    std::vector<Value> values, keys;
    for (const auto& [name, value] : columns) {
        const bool isKey =
            std::find(primaryKey.begin(), primaryKey.end(), name) != primaryKey.end();
        if (isKey) {
            condition += (condition.empty() ? "" : " AND ") + quoteIdentifier(name) + " = ?";
            keys.push_back(value);
        } else {
            assignments += (assignments.empty() ? "" : ", ") + quoteIdentifier(name) + " = ?";
            values.push_back(value);
        }
    }
    if (condition.empty() || keys.size() != primaryKey.size()) {
        throw Error(SQLITE_MISUSE, "update needs every primary key column");
    }
    if (assignments.empty()) {
        return fetchInteger("SELECT 1 FROM " + quoteIdentifier(table) + " WHERE " + condition,
                            Arguments(keys))
            .has_value();
    }
    values.insert(values.end(), keys.begin(), keys.end());
    execute("UPDATE " + quoteIdentifier(table) + " SET " + assignments + " WHERE " + condition,
            Arguments(std::move(values)));
    return changes() > 0;
}

void Connection::save(std::string_view table,
                      const std::vector<std::pair<std::string, Value>>& columns,
                      const std::vector<std::string>& primaryKey) {
    if (!update(table, columns, primaryKey))
        insert(table, columns);
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Connection::changes() const {
    return sqlite3_changes(db_);
}
bool Connection::isInTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::afterTransaction(Async::UniqueFunction<void(bool)> callback) {
    if (!isInTransaction()) {
        callback(true);
        return;
    }
    transactionCallbacks_.push_back(std::move(callback));
}

void Connection::interrupt() {
    sqlite3_interrupt(db_);
}

// A transaction inside a transaction becomes a savepoint, so a body may call code that opens its
// own transaction; the callbacks wait for the outermost one.
void Connection::begin(bool immediate) {
    if (isInTransaction()) {
        execute("SAVEPOINT tembra_nested");
        ++nestedDepth_;
        return;
    }
    execute(immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

void Connection::commit() {
    if (nestedDepth_ > 0) {
        execute("RELEASE tembra_nested");
        --nestedDepth_;
        return;
    }
    execute("COMMIT");
    finishTransaction(true);
}

void Connection::rollback() {
    if (nestedDepth_ > 0) {
        --nestedDepth_;
        sqlite3_exec(db_, "ROLLBACK TO tembra_nested; RELEASE tembra_nested", nullptr, nullptr,
                     nullptr);
        return;
    }
    if (isInTransaction())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    finishTransaction(false);
}

void Connection::finishTransaction(bool committed) {
    auto callbacks = std::exchange(transactionCallbacks_, {});
    for (auto& callback : callbacks)
        callback(committed);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Pools that observe the process-wide suspend and resume notifications.
struct SuspensionRegistry {
    std::mutex mutex;
    bool suspended = false;
    std::vector<std::weak_ptr<Pool>> pools;

    static SuspensionRegistry& shared() {
        static SuspensionRegistry* registry = new SuspensionRegistry();
        return *registry;
    }

    void post(bool suspend) {
        std::vector<std::shared_ptr<Pool>> live;
        {
            std::lock_guard lock(mutex);
            suspended = suspend;
            std::erase_if(pools, [](const auto& weak) { return weak.expired(); });
            for (const auto& weak : pools) {
                if (auto pool = weak.lock())
                    live.push_back(std::move(pool));
            }
        }
        for (auto& pool : live)
            suspend ? pool->suspend() : pool->resume();
    }
};

}  // namespace

void postSuspendNotification() {
    SuspensionRegistry::shared().post(true);
}
void postResumeNotification() {
    SuspensionRegistry::shared().post(false);
}

struct Pool::State {
    std::mutex mutex;
    std::condition_variable available;
    std::unique_ptr<Connection> writer;
    bool writerLeased = false;
    std::vector<std::unique_ptr<Connection>> idleReaders;
    int readerCount = 0;
    std::set<Connection*> leased;
    bool suspended = false;
};

Pool::Pool(std::filesystem::path path, Configuration configuration)
    : path_(std::move(path)),
      configuration_(std::move(configuration)),
      state_(std::make_unique<State>()) {}

Pool::~Pool() = default;

std::shared_ptr<Pool> Pool::open(const std::filesystem::path& path, Configuration configuration) {
    std::shared_ptr<Pool> pool(new Pool(path, std::move(configuration)));
    pool->state_->writer = pool->makeConnection(false);
    if (pool->configuration_.observesSuspension) {
        auto& registry = SuspensionRegistry::shared();
        std::lock_guard lock(registry.mutex);
        pool->state_->suspended = registry.suspended;
        registry.pools.push_back(pool);
    }
    return pool;
}

std::unique_ptr<Connection> Pool::makeConnection(bool readOnly) {
    auto connection = std::make_unique<Connection>(path_, readOnly);
    sqlite3_busy_timeout(connection->handle(),
                         static_cast<int>(configuration_.busyTimeoutSeconds * 1000));
    if (!readOnly)
        connection->execute("PRAGMA journal_mode = WAL");
    connection->execute(configuration_.foreignKeysEnabled ? "PRAGMA foreign_keys = ON"
                                                          : "PRAGMA foreign_keys = OFF");
    if (configuration_.prepareConnection)
        configuration_.prepareConnection(*connection);
    return connection;
}

void Pool::checkNotSuspended() const {
    if (state_->suspended)
        throw Error(SQLITE_INTERRUPT, "database suspended");
}

Pool::Lease Pool::leaseWriter() {
    std::unique_lock lock(state_->mutex);
    state_->available.wait(lock, [&] { return !state_->writerLeased || state_->suspended; });
    checkNotSuspended();
    state_->writerLeased = true;
    state_->leased.insert(state_->writer.get());
    return Lease(*this, state_->writer.get(), true);
}

Pool::Lease Pool::leaseReader() {
    if (configuration_.maximumReaderCount <= 0)
        return leaseWriter();
    std::unique_lock lock(state_->mutex);
    state_->available.wait(lock, [&] {
        return !state_->idleReaders.empty() ||
               state_->readerCount < configuration_.maximumReaderCount || state_->suspended;
    });
    checkNotSuspended();
    if (state_->idleReaders.empty()) {
        ++state_->readerCount;
        lock.unlock();
        std::unique_ptr<Connection> reader;
        try {
            reader = makeConnection(true);
        } catch (...) {
            lock.lock();
            --state_->readerCount;
            state_->available.notify_one();
            throw;
        }
        lock.lock();
        state_->idleReaders.push_back(std::move(reader));
    }
    Connection* connection = state_->idleReaders.back().release();
    state_->idleReaders.pop_back();
    state_->leased.insert(connection);
    return Lease(*this, connection, false);
}

void Pool::release(Connection* connection, bool writer) {
    {
        std::lock_guard lock(state_->mutex);
        state_->leased.erase(connection);
        if (writer) {
            state_->writerLeased = false;
        } else {
            state_->idleReaders.emplace_back(connection);
        }
    }
    state_->available.notify_all();
}

void Pool::suspend() {
    std::lock_guard lock(state_->mutex);
    state_->suspended = true;
    for (Connection* connection : state_->leased)
        connection->interrupt();
    state_->available.notify_all();
}

void Pool::resume() {
    std::lock_guard lock(state_->mutex);
    state_->suspended = false;
}

bool Pool::isSuspended() const {
    std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

Pool::Lease::Lease(Pool& pool, Connection* connection, bool writer)
    : pool_(&pool), connection_(connection), writer_(writer) {}

Pool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      connection_(other.connection_),
      writer_(other.writer_) {}

Pool::Lease::~Lease() {
    if (pool_)
        pool_->release(connection_, writer_);
}

// ---------------------------------------------------------------------------------------------

void Migrator::registerMigration(std::string identifier, Step step) {
    identifiers_.push_back(std::move(identifier));
    steps_.push_back(std::move(step));
}

std::vector<std::string> Migrator::appliedIdentifiers(Connection& connection) {
    const auto exists =
        connection.fetchInteger("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                {std::string(migrationLogTable)});
    if (!exists)
        return {};
    std::vector<std::string> identifiers;
    for (const auto& row : connection.fetchAll(
             "SELECT identifier FROM " + std::string(migrationLogTable) + " ORDER BY rowid")) {
        identifiers.push_back(row.text("identifier"));
    }
    return identifiers;
}

bool Migrator::hasBeenSuperseded(Connection& connection) const {
    for (const auto& applied : appliedIdentifiers(connection)) {
        if (std::find(identifiers_.begin(), identifiers_.end(), applied) == identifiers_.end()) {
            return true;
        }
    }
    return false;
}

void Migrator::migrate(Pool& pool) const {
    pool.writeWithoutTransaction([&](Connection& connection) {
        const auto applied = appliedIdentifiers(connection);
        const std::set<std::string> done(applied.begin(), applied.end());
        bool logReady = !applied.empty();
        for (std::size_t i = 0; i < identifiers_.size(); ++i) {
            if (done.contains(identifiers_[i]))
                continue;
            if (!logReady) {
                connection.execute("CREATE TABLE IF NOT EXISTS " + std::string(migrationLogTable) +
                                   " (identifier TEXT NOT NULL PRIMARY KEY)");
                logReady = true;
            }
            const bool enforcing = connection.fetchInteger("PRAGMA foreign_keys").value_or(0) != 0;
            if (enforcing)
                connection.execute("PRAGMA foreign_keys = OFF");
            try {
                connection.transaction(true, [&](Connection& c) {
                    steps_[i](c);
                    c.execute("INSERT INTO " + std::string(migrationLogTable) +
                                  " (identifier) VALUES (?)",
                              {identifiers_[i]});
                    if (enforcing && c.fetchOne("PRAGMA foreign_key_check")) {
                        throw Error(SQLITE_CONSTRAINT_FOREIGNKEY,
                                    "foreign key violation after migration " + identifiers_[i]);
                    }
                });
            } catch (...) {
                if (enforcing)
                    connection.execute("PRAGMA foreign_keys = ON");
                throw;
            }
            if (enforcing)
                connection.execute("PRAGMA foreign_keys = ON");
        }
    });
}

}  // namespace SQLite
