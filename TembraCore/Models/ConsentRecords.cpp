#include "TembraCore/Models/ConsentRecords.h"

#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {

ConsentPolicy ConsentPolicy::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "id"), text(row, "scope"), optionalText(row, "scope_key"), text(row, "rule"),
            optionalInteger(row, "updated_at_ms")};
}

ColumnValues ConsentPolicy::columnValues() const {
    using RowReading::value;
    return {{"id", id},
            {"scope", scope},
            {"scope_key", value(scopeKey)},
            {"rule", rule},
            {"updated_at_ms", value(updatedAtMs)}};
}

ConsentAuditEntry ConsentAuditEntry::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {optionalInteger(row, "id"),
            text(row, "event_type"),
            optionalText(row, "calendar_event_id"),
            optionalText(row, "decision"),
            optionalText(row, "detail"),
            integer(row, "created_at_ms")};
}

ColumnValues ConsentAuditEntry::columnValues() const {
    using RowReading::value;
    return {{"id", value(id)},
            {"event_type", eventType},
            {"calendar_event_id", value(calendarEventId)},
            {"decision", value(decision)},
            {"detail", value(detail)},
            {"created_at_ms", createdAtMs}};
}

}  // namespace TembraCore
