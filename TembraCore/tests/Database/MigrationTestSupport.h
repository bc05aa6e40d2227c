#pragma once

// Shared by the migration tests: real database files in a temporary folder, partial migration of
// a file, envelope rows, and the lines the "data" logger wrote.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/DatabaseTier.h"
#include "TembraCore/Database/Migrations/Migrations.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

inline std::shared_ptr<SQLite::Pool> openPool(const std::filesystem::path& file,
                                              DatabaseTier tier) {
    SQLite::Configuration configuration;
    configuration.label = "test." + std::string(rawValue(tier));
    return SQLite::Pool::open(file, std::move(configuration));
}

// Applies the tier's steps that come before `stopAt`, as an older build would have left the file.
inline void applyStepsBefore(SQLite::Pool& pool, DatabaseTier tier, std::string_view stopAt) {
    SQLite::Migrator older;
    for (const auto& step : migrationsByTier(tier)) {
        if (step.identifier == stopAt)
            break;
        older.registerMigration(std::string(step.identifier), step.apply);
    }
    older.migrate(pool);
}

inline std::vector<std::string> appliedIdentifiers(SQLite::Pool& pool) {
    return pool.read([](SQLite::Connection& c) { return SQLite::Migrator::appliedIdentifiers(c); });
}

// A row of a table with the synced-record envelope, plus the table's own columns.
struct EnvelopeRow {
    std::string id;
    std::string userSub = "user-1";
    std::int64_t updatedAt = 1000;
    std::int64_t version = 1;
    std::vector<std::pair<std::string, SQLite::Value>> columns;
};

inline void insertEnvelopeRow(SQLite::Connection& db, std::string_view table,
                              const EnvelopeRow& row) {
    auto columns = row.columns;
    columns.insert(columns.end(), {{"id", row.id},
                                   {"user_sub", row.userSub},
                                   {"origin_device_id", std::string("device-1")},
                                   {"created_at", std::int64_t{1}},
                                   {"updated_at", row.updatedAt},
                                   {"version", row.version},
                                   {"schema_version", std::int64_t{35}}});
    db.insert(table, columns);
}

}  // namespace TembraCore::Testing
