#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

// The columns of one row with their values, in the table's column order.
using ColumnValues = std::vector<std::pair<std::string, SQLite::Value>>;

// A record type describes its table once, and every repository query is built from that
// description instead of hand-written SQL:
//
//   struct Person {
//       static constexpr std::string_view databaseTableName = "persons";
//       static Person fromRow(const SQLite::Row& row);   // read a row into the record
//       ColumnValues columnValues() const;               // every column, bound by name
//       ...
//   };
//
// Optional members: `static constexpr std::string_view primaryKeyColumn` (default "id") and
// `static constexpr InsertConflict insertConflict` (default `abort`: a duplicate key fails).
template <class Record>
concept PersistableModel = requires(const Record& record, const SQLite::Row& row) {
    { Record::databaseTableName } -> std::convertible_to<std::string_view>;
    { Record::fromRow(row) } -> std::same_as<Record>;
    { record.columnValues() } -> std::same_as<ColumnValues>;
};

// What an insert does when the primary key (or another unique key) is already taken.
enum class InsertConflict { abort, replace, ignore };

// A record in a table that is not synced; nothing beyond its table description.
template <class Record>
concept ConfigRecord = PersistableModel<Record>;

// The nine envelope fields every user-owned record carries; a record type derives from it, so the
// block is written once. Constructors leave it at these defaults: the synced repository stamps it.
struct UserOwnedEnvelope {
    std::string id;
    std::string userSub;
    std::string originDeviceId;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::int64_t version = 0;
    int schemaVersion = 0;
    std::string role = "owner";

    bool operator==(const UserOwnedEnvelope&) const = default;
};

// A record of a user-owned, synced table: the nine envelope properties, in column order.
template <class Record>
concept UserOwnedRecord = PersistableModel<Record> && requires(Record& record) {
    { record.id } -> std::convertible_to<std::string&>;
    { record.userSub } -> std::convertible_to<std::string&>;
    { record.originDeviceId } -> std::convertible_to<std::string&>;
    { record.createdAt } -> std::convertible_to<std::int64_t&>;
    { record.updatedAt } -> std::convertible_to<std::int64_t&>;
    { record.deletedAt } -> std::convertible_to<std::optional<std::int64_t>&>;
    { record.version } -> std::convertible_to<std::int64_t&>;
    { record.schemaVersion } -> std::convertible_to<int&>;
    { record.role } -> std::convertible_to<std::string&>;
};

template <PersistableModel Record>
struct TableDescription {
    static constexpr std::string_view tableName() { return Record::databaseTableName; }

    static constexpr std::string_view primaryKeyColumn() {
        if constexpr (requires { Record::primaryKeyColumn; })
            return Record::primaryKeyColumn;
        else
            return "id";
    }

    static constexpr InsertConflict insertConflict() {
        if constexpr (requires { Record::insertConflict; })
            return Record::insertConflict;
        else
            return InsertConflict::abort;
    }
};

// Helpers for record types of synced tables, so each binds its envelope the same way (rows are
// read back with RowReading::readEnvelope, TembraCore/Models/UserOwnedRowReading.h).
namespace Envelope {

// The nine envelope columns with the record's values, in `allSyncColumns` order.
template <UserOwnedRecord Record>
ColumnValues columnValues(const Record& record) {
    return {
        {"id", record.id},
        {"user_sub", record.userSub},
        {"origin_device_id", record.originDeviceId},
        {"created_at", record.createdAt},
        {"updated_at", record.updatedAt},
        {"deleted_at",
         record.deletedAt ? SQLite::Value(*record.deletedAt) : SQLite::Value(nullptr)},
        {"version", record.version},
        {"schema_version", static_cast<std::int64_t>(record.schemaVersion)},
        {"role", record.role},
    };
}

}  // namespace Envelope

}  // namespace TembraCore
