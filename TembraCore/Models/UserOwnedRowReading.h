#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Models/RecordRowReading.h"
#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore::RowReading {

// The envelope of a user-owned row, read strictly: the access layer's own readers would turn a
// NULL `id` or `version` into "" or 0 and a broken row would look like a fresh record.
template <UserOwnedRecord Record>
void readEnvelope(const SQLite::Row& row, Record& record) {
    record.id = text(row, "id");
    record.userSub = text(row, "user_sub");
    record.originDeviceId = text(row, "origin_device_id");
    record.createdAt = integer(row, "created_at");
    record.updatedAt = integer(row, "updated_at");
    record.deletedAt = optionalInteger(row, "deleted_at");
    record.version = integer(row, "version");
    record.schemaVersion = static_cast<int>(integer(row, "schema_version"));
    record.role = text(row, "role");
}

// The record's own columns followed by its nine envelope columns, the order of every user-owned
// table's coded form.
template <UserOwnedRecord Record>
ColumnValues columnsWithEnvelope(const Record& record, ColumnValues columns) {
    for (auto& column : Envelope::columnValues(record))
        columns.push_back(std::move(column));
    return columns;
}

// A REAL column; an integral value is accepted, as SQLite may hand back 2.0 stored as 2.
std::optional<double> optionalReal(const SQLite::Row& row, std::string_view key);
SQLite::Blob blob(const SQLite::Row& row, std::string_view key);

inline SQLite::Value flag(bool value) {
    return std::int64_t{value ? 1 : 0};
}

}  // namespace TembraCore::RowReading
