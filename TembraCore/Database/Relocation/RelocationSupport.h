#pragma once

// Steps shared by the one-time start-up relocations: each opens "global.sqlite" as its own
// single-connection queue, records its completion as a flag row in `app_prefs`, and moves folders
// and database files without ever deleting what may hold user data.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore::RelocationSupport {

using Queue = std::shared_ptr<SQLite::Pool>;

// A single-connection queue (reads run on the writer) with the standard configuration.
Queue openQueue(const std::filesystem::path& database, std::string label);

// Creates the data root and opens its "global.sqlite" as a queue, migrated to the global schema.
Queue openMigratedGlobal(const std::filesystem::path& dataRoot, std::string label);

// False when the data root has no "global.sqlite" (nothing is created); otherwise whether the flag
// row holds "1". Opening or reading failures are thrown.
bool isFlagSet(std::string_view key, const std::filesystem::path& dataRoot, std::string label);

// Writes the flag row with the value "1" and the current UTC time, in a write transaction.
void writeFlag(SQLite::Pool& queue, std::string_view key);

bool tableExists(SQLite::Connection& connection, std::string_view table);

// Whether the folder's account database holds any user data. No "tembra.sqlite" is no data;
// opening or reading failures are thrown.
bool hasUserData(const std::filesystem::path& folder);

// Renames `entry` to its name followed by `suffix`, in the same folder. Returns false, touching
// nothing, when that name is taken; a failed rename throws.
bool renameWithSuffix(const std::filesystem::path& entry, std::string_view suffix);

// The ".stub-<millis>" suffix of folders retired by a run.
std::string stubSuffix(std::int64_t millis);

}  // namespace TembraCore::RelocationSupport
