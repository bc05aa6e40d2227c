#include "TembraCore/Sync/ConflictResolver.h"

#include <algorithm>
#include <limits>

namespace TembraCore {

ConflictResolver::Metadata ConflictResolver::Metadata::of(const UserOwnedEnvelope& row) {
    return {row.version, row.updatedAt, row.originDeviceId, row.deletedAt.has_value()};
}

ConflictResolver::Metadata ConflictResolver::Metadata::of(const SyncRecord& record) {
    return {record.version(), record.updatedAt(), record.originDeviceId(), record.isTombstone()};
}

std::optional<std::int64_t> ConflictResolver::nextVersion(std::int64_t version) {
    if (version == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return version + 1;
}

ConflictResolver::Resolution ConflictResolver::resolve(const Metadata& local,
                                                       const Metadata& remote) {
    const auto advanced = nextVersion(std::max(local.version, remote.version));
    const auto pick = [&](bool localWins, Branch branch) {
        return Resolution{localWins ? Winner::local : Winner::remote, advanced, branch};
    };
    if (local.isTombstone != remote.isTombstone) {
        const auto& live = local.isTombstone ? remote : local;
        const auto& tombstone = local.isTombstone ? local : remote;
        if (live.version > tombstone.version)
            return pick(!local.isTombstone, Branch::versionWin);
        return pick(local.isTombstone, Branch::tombstonePrecedence);
    }
    if (local.version != remote.version)
        return pick(local.version > remote.version, Branch::versionWin);
    if (local.updatedAt != remote.updatedAt)
        return pick(local.updatedAt > remote.updatedAt, Branch::tieBreakUpdatedAt);
    if (local.originDeviceId == remote.originDeviceId)
        return {Winner::local, local.version, Branch::identical};
    // Byte order is the canonical order of the plain ASCII device ids.
    return pick(local.originDeviceId > remote.originDeviceId, Branch::tieBreakOriginDevice);
}

std::string_view rawValue(ConflictResolver::Winner winner) {
    return winner == ConflictResolver::Winner::local ? "local" : "remote";
}

std::string_view rawValue(ConflictResolver::Branch branch) {
    using Branch = ConflictResolver::Branch;
    switch (branch) {
        case Branch::tombstonePrecedence:
            return "tombstonePrecedence";
        case Branch::versionWin:
            return "versionWin";
        case Branch::tieBreakUpdatedAt:
            return "tieBreakUpdatedAt";
        case Branch::tieBreakOriginDevice:
            return "tieBreakOriginDevice";
        case Branch::identical:
            return "identical";
    }
    return "identical";
}

}  // namespace TembraCore
