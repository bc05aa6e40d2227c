#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Models/UserOwnedRowReading.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

// A row of "account_state" (synced) as a test record.
struct StateEntry : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "account_state";

    std::optional<std::string> key;
    std::optional<std::string> value;

    static StateEntry fromRow(const SQLite::Row& row) {
        StateEntry entry;
        RowReading::readEnvelope(row, entry);
        entry.key = row.optionalText("key");
        entry.value = row.optionalText("value");
        return entry;
    }
    ColumnValues columnValues() const {
        auto columns = Envelope::columnValues(*this);
        columns.emplace_back("key", key ? SQLite::Value(*key) : SQLite::Value(nullptr));
        columns.emplace_back("value", value ? SQLite::Value(*value) : SQLite::Value(nullptr));
        return columns;
    }
    bool operator==(const StateEntry&) const = default;
};

// A row of "scheduled_reminders", a user-owned table whose writes are never queued.
struct ReminderEntry : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "scheduled_reminders";

    std::string identifier;

    static ReminderEntry fromRow(const SQLite::Row& row) {
        ReminderEntry entry;
        RowReading::readEnvelope(row, entry);
        entry.identifier = row.text("identifier");
        return entry;
    }
    ColumnValues columnValues() const {
        auto columns = Envelope::columnValues(*this);
        columns.emplace_back("identifier", identifier);
        return columns;
    }
    bool operator==(const ReminderEntry&) const = default;
};

inline IdentityContext testIdentity(std::string accountId = "acct-1") {
    return {std::move(accountId), "primary-sub", "user-sub", "apple",
            "device-1",           "install-1",   "owner"};
}

// A migrated account file in a temporary folder, with the telemetry events its repositories
// report.
struct AccountDatabase {
    TemporaryFolder folder;
    std::shared_ptr<SQLite::Pool> pool;
    std::mutex eventsLock;
    std::vector<RepositoryTelemetryEvent> events;

    AccountDatabase() {
        pool = SQLite::Pool::open(folder.path() / "tembra.sqlite",
                                  DatabaseConfiguration::standard("account"));
        migrate(DatabaseTier::account, *pool);
    }

    RepositoryTelemetry telemetry() {
        return [this](const RepositoryTelemetryEvent& event) {
            std::lock_guard guard(eventsLock);
            events.push_back(event);
        };
    }

    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return pool->read(
            [&](SQLite::Connection& db) { return db.fetchInteger(sql, arguments).value_or(0); });
    }

    std::vector<SQLite::Row> rows(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return pool->read([&](SQLite::Connection& db) { return db.fetchAll(sql, arguments); });
    }
};

}  // namespace TembraCore::Testing
