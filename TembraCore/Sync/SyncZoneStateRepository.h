#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// What this device remembers of one cloud zone: the seed (when and against which lineage) and the
// cloud user the zone is bound to. Device-local: never synced.
struct SyncZoneState {
    static constexpr std::string_view databaseTableName = "sync_zone_state";
    static constexpr std::string_view primaryKeyColumn = "zone_name";

    std::string zoneName;
    std::optional<std::int64_t> seededAtMs;  // milliseconds since 1970 (UTC)
    std::optional<std::string> zoneLineage;
    std::optional<std::string> icloudUserId;
    std::optional<std::int64_t> boundAtMs;  // milliseconds since 1970 (UTC)

    static SyncZoneState fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const SyncZoneState&) const = default;
};

static_assert(ConfigRecord<SyncZoneState>);

extern template class BaseRepository<SyncZoneState>;

// The zone-state rows of the account. The seed pair and the binding pair change independently:
// each update reads the row and writes it back with only its own pair changed, in one write
// transaction. Failures are thrown as TembraDatabaseError and leave the row as it was.
class SyncZoneStateRepository final : public BaseRepository<SyncZoneState> {
  public:
    using BaseRepository::BaseRepository;

    std::optional<SyncZoneState> state(const std::string& zoneName);
    // Creates the row when missing; keeps the binding.
    void markSeeded(const std::string& zoneName, std::optional<std::string> lineage,
                    std::int64_t atMs);
    // Creates the row when missing; keeps the seed.
    void bind(const std::string& zoneName, const std::string& icloudUserId, std::int64_t atMs);
    // Writes nothing when there is no row or no lineage to forget.
    void clearLineage(const std::string& zoneName);
    void delete_(const std::string& zoneName) override;
};

}  // namespace TembraCore
