#pragma once

// Helpers shared by the migration sources only.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore::MigrationSupport {

// "CREATE TABLE <table> (" + the table's own columns (each followed by a comma) + the nine
// columns of the synced-record envelope + ");".
std::string envelopeTable(std::string_view table, std::string_view ownColumns);

// Runs each statement in order.
void executeAll(SQLite::Connection& db, std::initializer_list<std::string_view> statements);

// The generated index pair of each envelope table, table by table.
void createUserScopedIndexes(SQLite::Connection& db,
                             std::initializer_list<std::string_view> tables);

// ":now", the current instant in milliseconds since 1970 (rounded down).
SQLite::Arguments nowArgument();

}  // namespace TembraCore::MigrationSupport
