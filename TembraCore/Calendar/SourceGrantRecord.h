#pragma once

// How a new OAuth grant changes the stored record of a calendar source: its scopes follow the
// grant, and its re-consent mark goes away once the grant covers calendar reading again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "TembraCore/Models/AccountRecords.h"

namespace TembraCore::SourceGrantRecord {

// The row with `scopes` and `needsReconsent` updated for `grantedScopes` (space-separated), or
// none when neither changes or the row is a local (Apple) calendar, which has no grants. Scopes
// listing the same identifiers in another order or spacing keep the stored text. An insufficient
// grant marks the row at `nowMs` (ms since 1970) unless it was marked earlier.
std::optional<ConnectedAccount> recordingGrant(const ConnectedAccount& account,
                                               std::string_view grantedScopes, std::int64_t nowMs);

// The row without the calendar write scope (every occurrence, short or full identifier), or none
// when it does not hold it.
std::optional<ConnectedAccount> droppingWriteScope(const ConnectedAccount& account);

}  // namespace TembraCore::SourceGrantRecord
