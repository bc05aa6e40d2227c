#include "TembraCore/Database/Migrations/MigrationSupport.h"

#include <chrono>
#include <cstdint>

#include "TembraCore/Database/Migrations/Migrations.h"

namespace TembraCore {

std::vector<std::string> userScopedIndexStatements(std::string_view table) {
    const std::string name(table);
    return {
        "CREATE INDEX ix_" + name + "_user_updated ON " + name + "(user_sub, updated_at);",
        "CREATE INDEX ix_" + name + "_live ON " + name + "(user_sub) WHERE deleted_at IS NULL;",
    };
}

namespace MigrationSupport {

namespace {

constexpr std::string_view envelopeColumns =
    "id TEXT PRIMARY KEY NOT NULL, user_sub TEXT NOT NULL, origin_device_id TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER, "
    "version INTEGER NOT NULL DEFAULT 1, schema_version INTEGER NOT NULL, "
    "role TEXT NOT NULL DEFAULT 'owner'";

}  // namespace

std::string envelopeTable(std::string_view table, std::string_view ownColumns) {
    std::string sql = "CREATE TABLE ";
    sql += table;
    sql += " ( ";
    sql += ownColumns;
    sql += " ";
    sql += envelopeColumns;
    sql += " );";
    return sql;
}

void executeAll(SQLite::Connection& db, std::initializer_list<std::string_view> statements) {
    for (auto statement : statements) {
        db.execute(statement);
    }
}

void createUserScopedIndexes(SQLite::Connection& db,
                             std::initializer_list<std::string_view> tables) {
    for (auto table : tables) {
        for (const auto& statement : userScopedIndexStatements(table)) {
            db.execute(statement);
        }
    }
}

SQLite::Arguments nowArgument() {
    using namespace std::chrono;
    const auto milliseconds =
        floor<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    return std::vector<std::pair<std::string, SQLite::Value>>{
        {"now", static_cast<std::int64_t>(milliseconds)}};
}

}  // namespace MigrationSupport
}  // namespace TembraCore
