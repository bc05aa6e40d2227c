#pragma once

// Brings a database file to its tier's schema. Each tier registers its own ordered list of the
// named migration steps; the file's migration log says which have run. A file whose log names a
// step this build does not know was written by a newer build and is refused untouched.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/DatabaseTier.h"

namespace TembraCore {

// The number of account-tier migrations this build registers; every user-owned row carries it as
// the writer's schema version.
inline constexpr std::int64_t schemaVersion = 41;

// The tables whose local writes are queued for cloud sync.
const std::set<std::string, std::less<>>& syncedTableNames();

// A migrator of the access layer with every step of the tier's list registered in list order.
SQLite::Migrator makeMigrator(DatabaseTier tier);

// The identifiers of the tier's list, in list order.
std::vector<std::string> registeredMigrationIdentifiers(DatabaseTier tier);

// Logs the schema check, refuses a file written by a newer build (schemaTooNew) and applies the
// pending steps. A failing step is reported as migrationFailed naming it; the steps before it
// stay committed and the next call resumes there. Throws TembraDatabaseError, except that a
// failure to read the log before applying is rethrown as it is.
void migrate(DatabaseTier tier, SQLite::Pool& pool);

}  // namespace TembraCore
