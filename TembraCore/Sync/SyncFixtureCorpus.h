#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "TembraCore/Auth/IdentityContext.h"

namespace SQLite {
class Pool;
}

namespace TembraCore {

class AuthorizationPolicy;

// A small fixed set of rows in every synced table, written through each table's own repository so
// each lands in the outbox as a user's edit would: a development aid for watching the sync of
// every table end to end. Planted once per account database; a synced marker row says so.
namespace SyncFixtureCorpus {

inline constexpr std::string_view environmentKey = "TEMBRA_SYNC_FIXTURE";
inline constexpr std::string_view markerKey = "sync_fixture.planted_at_ms";
inline constexpr std::string_view sampleKey = "tembra-fixture.sample";

// Only the exact value "1" asks for the corpus.
bool isRequested(const std::optional<std::string>& environmentValue);

// Writes the 21 rows (20 tables) unless the live marker row exists; returns the tables written,
// empty when the marker was there. `nowMs` (milliseconds since 1970) dates every row. The first
// failing write stops the planting and is thrown; the rows before it stay.
std::set<std::string> plant(std::shared_ptr<SQLite::Pool> pool, const IdentityContext& identity,
                            std::shared_ptr<const AuthorizationPolicy> policy,
                            const std::filesystem::path& attachmentsDirectory, std::int64_t nowMs);

}  // namespace SyncFixtureCorpus

}  // namespace TembraCore
