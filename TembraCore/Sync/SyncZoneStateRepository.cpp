#include "TembraCore/Sync/SyncZoneStateRepository.h"

namespace TembraCore {

template class BaseRepository<SyncZoneState>;

namespace sync_zone_state_detail {

template <class T>
SQLite::Value optionalValue(const std::optional<T>& value) {
    return value ? SQLite::Value(*value) : SQLite::Value(nullptr);
}

}  // namespace sync_zone_state_detail

SyncZoneState SyncZoneState::fromRow(const SQLite::Row& row) {
    if (row.isNull("zone_name"))
        throw TembraDatabaseError::unknown("sync_zone_state row without a zone name");
    SyncZoneState state;
    state.zoneName = row.text("zone_name");
    state.seededAtMs = row.optionalInteger("seeded_at_ms");
    if (row.hasColumn("zone_lineage"))
        state.zoneLineage = row.optionalText("zone_lineage");
    state.icloudUserId = row.optionalText("icloud_user_id");
    state.boundAtMs = row.optionalInteger("bound_at_ms");
    return state;
}

ColumnValues SyncZoneState::columnValues() const {
    using sync_zone_state_detail::optionalValue;
    return {
        {"zone_name", zoneName},
        {"seeded_at_ms", optionalValue(seededAtMs)},
        {"zone_lineage", optionalValue(zoneLineage)},
        {"icloud_user_id", optionalValue(icloudUserId)},
        {"bound_at_ms", optionalValue(boundAtMs)},
    };
}

std::optional<SyncZoneState> SyncZoneStateRepository::state(const std::string& zoneName) {
    return fetch(zoneName);
}

void SyncZoneStateRepository::markSeeded(const std::string& zoneName,
                                         std::optional<std::string> lineage, std::int64_t atMs) {
    write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto state = fetchByKey(db, zoneName).value_or(SyncZoneState{zoneName, {}, {}, {}, {}});
        state.seededAtMs = atMs;
        state.zoneLineage = std::move(lineage);
        saveRow(db, state);
    });
}

void SyncZoneStateRepository::bind(const std::string& zoneName, const std::string& icloudUserId,
                                   std::int64_t atMs) {
    write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto state = fetchByKey(db, zoneName).value_or(SyncZoneState{zoneName, {}, {}, {}, {}});
        state.icloudUserId = icloudUserId;
        state.boundAtMs = atMs;
        saveRow(db, state);
    });
}

void SyncZoneStateRepository::clearLineage(const std::string& zoneName) {
    write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto state = fetchByKey(db, zoneName);
        if (!state || !state->zoneLineage)
            return;
        state->zoneLineage.reset();
        saveRow(db, *state);
    });
}

void SyncZoneStateRepository::delete_(const std::string& zoneName) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM sync_zone_state WHERE zone_name = ?", {zoneName});
    });
}

}  // namespace TembraCore
