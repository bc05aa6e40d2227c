#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// How far the device has read one cloud zone's changes. Device-local: never synced.
struct SyncCursor {
    static constexpr std::string_view databaseTableName = "sync_cursors";
    static constexpr std::string_view primaryKeyColumn = "zone_name";
    // The cursor of database-wide changes; no zone bears it, as zone names begin with "tembra-".
    static constexpr std::string_view databaseScopeZoneName = "_database";

    std::string zoneName;
    std::optional<SQLite::Blob> changeToken;  // the cloud's opaque token
    std::optional<std::int64_t> updatedAtMs;  // milliseconds since 1970 (UTC) of the last save

    static SyncCursor fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const SyncCursor&) const = default;
};

static_assert(ConfigRecord<SyncCursor>);

extern template class BaseRepository<SyncCursor>;

// The change token of each cloud zone, one row per zone. Failures are thrown as
// TembraDatabaseError; a failed save leaves the previous token.
class SyncCursorRepository final : public BaseRepository<SyncCursor> {
  public:
    using BaseRepository::BaseRepository;

    // Nothing for a zone never saved, or saved without a token.
    std::optional<SQLite::Blob> changeToken(const std::string& zoneName);
    // Replaces the zone's token (none included) and stamps the time of the save.
    void saveChangeToken(const std::optional<SQLite::Blob>& token, const std::string& zoneName);
    // The next pull of the zone then starts from the beginning.
    void deleteCursor(const std::string& zoneName);
};

}  // namespace TembraCore
