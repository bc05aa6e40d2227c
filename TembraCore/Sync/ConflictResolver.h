#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"
#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

// Which of two copies of one row survives, from their sync metadata alone. Pure.
struct ConflictResolver {
    struct Metadata {
        std::int64_t version = 0;
        std::int64_t updatedAt = 0;  // milliseconds since 1970
        std::string originDeviceId;
        bool isTombstone = false;

        static Metadata of(const UserOwnedEnvelope& row);
        // Missing or mistyped fields read as version 0, time 0, device "" and live.
        static Metadata of(const SyncRecord& record);

        bool operator==(const Metadata&) const = default;
    };

    enum class Winner { local, remote };
    enum class Branch {
        tombstonePrecedence,
        versionWin,
        tieBreakUpdatedAt,
        tieBreakOriginDevice,
        identical
    };

    struct Resolution {
        Winner winner = Winner::local;
        // One above both versions; the local version itself for `identical`. Nothing when a
        // version already is the largest 64-bit value and cannot be advanced: such a copy must
        // not be written as a winner.
        std::optional<std::int64_t> advancedVersion;
        Branch branch = Branch::identical;

        bool operator==(const Resolution&) const = default;
    };

    // Tombstone precedence (unless the live copy's version is greater), then the greater
    // version, the later update, and the greater device id; equal devices are identical.
    static Resolution resolve(const Metadata& local, const Metadata& remote);

    // The version after `version`; nothing at the largest 64-bit value.
    static std::optional<std::int64_t> nextVersion(std::int64_t version);
};

std::string_view rawValue(ConflictResolver::Winner winner);
std::string_view rawValue(ConflictResolver::Branch branch);

}  // namespace TembraCore
