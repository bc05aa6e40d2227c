#include "TembraCore/Database/Relocation/RelocationSupport.h"

#include <array>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/DatabaseTier.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore::RelocationSupport {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> userDataTables = {"transcriptions", "notes", "persons",
                                                            "action_items", "summaries"};

}  // namespace

Queue openQueue(const fs::path& database, std::string label) {
    auto configuration = DatabaseConfiguration::standard(std::move(label));
    configuration.maximumReaderCount = 0;
    return SQLite::Pool::open(database, std::move(configuration));
}

Queue openMigratedGlobal(const fs::path& dataRoot, std::string label) {
    createPrivateDirectories(dataRoot);
    auto queue = openQueue(dataRoot / "global.sqlite", std::move(label));
    makeMigrator(DatabaseTier::global).migrate(*queue);
    return queue;
}

bool isFlagSet(std::string_view key, const fs::path& dataRoot, std::string label) {
    const auto database = dataRoot / "global.sqlite";
    if (!fs::exists(database))
        return false;
    auto queue = openQueue(database, std::move(label));
    return queue->read([key](SQLite::Connection& db) {
        if (!tableExists(db, "app_prefs"))
            return false;
        const auto row = db.fetchOne("SELECT value FROM app_prefs WHERE key = ?",
                                     {SQLite::Value(std::string(key))});
        if (!row)
            return false;
        const auto value = row->optionalText("value");
        return value.has_value() && *value == "1";
    });
}

void writeFlag(SQLite::Pool& queue, std::string_view key) {
    queue.write([key](SQLite::Connection& db) {
        db.execute("INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, '1', ?)",
                   {SQLite::Value(std::string(key)), SQLite::Value(UTCClock::nowMillis())});
    });
}

bool tableExists(SQLite::Connection& connection, std::string_view table) {
    return connection
               .fetchInteger(
                   "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?)",
                   {SQLite::Value(std::string(table))})
               .value_or(0) != 0;
}

bool hasUserData(const fs::path& folder) {
    const auto database = folder / "tembra.sqlite";
    if (!fs::exists(database))
        return false;
    auto queue = openQueue(database, "tembra.account-alias-classify");
    return queue->read([](SQLite::Connection& db) {
        for (const auto table : userDataTables) {
            if (!tableExists(db, table))
                continue;
            // The table name comes from the fixed list above, never from input.
            const std::string sql = "SELECT EXISTS(SELECT 1 FROM " + std::string(table) + ")";
            if (db.fetchInteger(sql).value_or(0) != 0)
                return true;
        }
        return false;
    });
}

bool renameWithSuffix(const fs::path& entry, std::string_view suffix) {
    const fs::path target = entry.parent_path() / (entry.filename().string() + std::string(suffix));
    if (fs::exists(fs::symlink_status(target)))
        return false;
    fs::rename(entry, target);
    return true;
}

std::string stubSuffix(std::int64_t millis) {
    return ".stub-" + std::to_string(millis);
}

}  // namespace TembraCore::RelocationSupport
