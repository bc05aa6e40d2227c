#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Spawn.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/Relocation/RelocationSupport.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

namespace fs = std::filesystem;

// A global database as the relocations leave it, for arranging rows before a run.
inline RelocationSupport::Queue openGlobal(const fs::path& root) {
    return RelocationSupport::openMigratedGlobal(root, "tembra.test");
}

inline std::optional<std::string> pref(const fs::path& root, const std::string& key) {
    auto queue = RelocationSupport::openQueue(root / "global.sqlite", "tembra.test");
    return queue->read([&](SQLite::Connection& db) {
        return db.fetchText("SELECT value FROM app_prefs WHERE key = ?", {SQLite::Value(key)});
    });
}

inline void setPref(SQLite::Pool& queue, const std::string& key, const std::string& value,
                    std::int64_t updatedAt) {
    queue.write([&](SQLite::Connection& db) {
        db.execute("INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, ?)",
                   {SQLite::Value(key), SQLite::Value(value), SQLite::Value(updatedAt)});
    });
}

// A stand-in account database: a "notes" table, with one row when it should count as user data.
inline void makeAccountFolder(const fs::path& folder, bool withData) {
    fs::create_directories(folder);
    auto queue = RelocationSupport::openQueue(folder / "tembra.sqlite", "tembra.test");
    queue->write([&](SQLite::Connection& db) {
        db.execute("CREATE TABLE notes (id TEXT)");
        if (withData)
            db.execute("INSERT INTO notes (id) VALUES ('n1')");
    });
}

}  // namespace TembraCore::Testing
