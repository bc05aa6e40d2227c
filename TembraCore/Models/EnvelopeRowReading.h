#pragma once

#include "TembraCore/Models/RecordRowReading.h"
#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore::RowReading {

// Reads the nine envelope columns strictly: every one but "deleted_at" is required, so a row
// missing its id or version fails to read instead of coming back as "" or 0.
template <UserOwnedRecord Record>
void envelope(const SQLite::Row& row, Record& record) {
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

// The record's own columns followed by the envelope columns.
template <UserOwnedRecord Record>
ColumnValues withEnvelope(const Record& record, ColumnValues own) {
    auto envelopeColumns = Envelope::columnValues(record);
    own.insert(own.end(), std::make_move_iterator(envelopeColumns.begin()),
               std::make_move_iterator(envelopeColumns.end()));
    return own;
}

}  // namespace TembraCore::RowReading
