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

// The searchable text of a summary row `s`: its summary, section headings, bullets and their
// children. Migration 0021 indexes with it and the summary writers re-index with it, so the two
// always agree; a shipped migration's text depends on it, so it never changes.
inline constexpr std::string_view summarySearchTextExpression =
    "(SELECT group_concat(jt.value, ' ') FROM json_tree(s.body_json) jt WHERE jt.type = 'text' AND "
    "(jt.fullkey = '$.summary' OR jt.fullkey LIKE '$.sections[%].heading' OR jt.fullkey "
    "LIKE '$.sections[%].bullets[%].text' OR jt.fullkey LIKE "
    "'$.sections[%].bullets[%].children[%]'))";

}  // namespace TembraCore::MigrationSupport
