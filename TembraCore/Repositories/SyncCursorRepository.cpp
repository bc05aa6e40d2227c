#include "TembraCore/Repositories/SyncCursorRepository.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<SyncCursor>;

SyncCursor SyncCursor::fromRow(const SQLite::Row& row) {
    SyncCursor cursor;
    cursor.zoneName = row.text("zone_name");
    if (!row.isNull("change_token"))
        cursor.changeToken = row.blob("change_token");
    cursor.updatedAtMs = row.optionalInteger("updated_at_ms");
    return cursor;
}

ColumnValues SyncCursor::columnValues() const {
    return {
        {"zone_name", zoneName},
        {"change_token", changeToken ? SQLite::Value(*changeToken) : SQLite::Value(nullptr)},
        {"updated_at_ms", updatedAtMs ? SQLite::Value(*updatedAtMs) : SQLite::Value(nullptr)},
    };
}

std::optional<SQLite::Blob> SyncCursorRepository::changeToken(const std::string& zoneName) {
    const auto cursor = fetch(zoneName);
    return cursor ? cursor->changeToken : std::nullopt;
}

void SyncCursorRepository::saveChangeToken(const std::optional<SQLite::Blob>& token,
                                           const std::string& zoneName) {
    const SyncCursor cursor{zoneName, token, UTCClock::nowMillis()};
    write(MutationOp::insert, [&](SQLite::Connection& db) { saveRow(db, cursor); });
}

void SyncCursorRepository::deleteCursor(const std::string& zoneName) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM sync_cursors WHERE zone_name = ?", {zoneName});
    });
}

}  // namespace TembraCore
