#include "TembraCore/Sync/NaturalKeyDedupSweep.h"

#include <algorithm>
#include <exception>

#include "TembraCore/Sync/ConflictResolver.h"

namespace TembraCore {

NaturalKeyDedupSweep::NaturalKeyDedupSweep(SyncTableRegistry registry)
    : registry_(std::move(registry)) {}

std::set<std::string> NaturalKeyDedupSweep::run() const {
    std::set<std::string> resolvedTables;
    // The map is ordered, so the tables are visited by name.
    for (const auto& [table, binding] : registry_.bindings()) {
        if (!binding.naturalKey)
            continue;
        std::int64_t groups = 0;
        try {
            for (const auto& key : binding.naturalKey->duplicateKeys()) {
                auto rows = binding.naturalKey->fetchLiveByKey(key);
                if (rows.size() < 2)
                    continue;
                if (resolveGroup(std::move(rows), binding))
                    groups += 1;
            }
        } catch (const std::exception&) {
            log_.debug("dedup sweep skipped table=" + table + "; retry next pass");
            continue;
        }
        if (groups == 0)
            continue;
        resolvedTables.insert(table);
        log_.debug("dedup sweep resolved " + std::to_string(groups) + " group(s) table=" + table);
    }
    return resolvedTables;
}

std::optional<SyncApplyOutcome> NaturalKeyDedupSweep::resolveGroup(
    std::vector<AnyUserOwnedRecord> rows, const SyncTableBinding& binding) {
    if (rows.size() < 2)
        return std::nullopt;
    std::sort(
        rows.begin(), rows.end(),
        [](const AnyUserOwnedRecord& a, const AnyUserOwnedRecord& b) { return a.id() < b.id(); });
    const AnyUserOwnedRecord& anchor = rows.front();
    const std::vector<AnyUserOwnedRecord> twins(rows.begin() + 1, rows.end());

    if (binding.naturalKey && binding.naturalKey->mergeTwin) {
        binding.naturalKey->mergeTwin(anchor, twins);
        return SyncApplyOutcome{binding.tableName, false, std::nullopt};
    }

    std::size_t winner = 0;
    std::int64_t largestVersion = 0;
    std::int64_t largestUpdatedAt = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& envelope = rows[index].envelope();
        largestVersion = std::max(largestVersion, envelope.version);
        largestUpdatedAt = std::max(largestUpdatedAt, envelope.updatedAt);
        if (index == 0)
            continue;
        const auto resolution =
            ConflictResolver::resolve(ConflictResolver::Metadata::of(rows[winner].envelope()),
                                      ConflictResolver::Metadata::of(envelope));
        if (resolution.winner == ConflictResolver::Winner::remote)
            winner = index;
    }
    // Every twin's version is at most the largest, so one check covers all the steps below.
    const auto mergedVersion = ConflictResolver::nextVersion(largestVersion);
    if (!mergedVersion) {
        TembraLogger("sync").error("natural-key group skipped anchor=" + anchor.id() +
                                   " table=" + binding.tableName +
                                   ": a version is at its largest value and cannot advance");
        return std::nullopt;
    }

    AnyUserOwnedRecord merged = rows[winner];
    merged.envelope().id = anchor.id();
    merged.envelope().createdAt = anchor.envelope().createdAt;
    merged.envelope().version = *mergedVersion;

    // The twins are retired before the merged row is stored, since a table's natural key is
    // unique among its live rows; the one transaction keeps the winner's content from ending
    // up only in a tombstone when a write fails.
    std::vector<AnyUserOwnedRecord> writes;
    writes.reserve(rows.size());
    for (const auto& twin : twins) {
        AnyUserOwnedRecord retired = twin;
        retired.envelope().deletedAt = largestUpdatedAt;
        retired.envelope().updatedAt = largestUpdatedAt;
        retired.envelope().version = twin.envelope().version + 1;
        writes.push_back(std::move(retired));
    }
    writes.push_back(merged);
    binding.applyResolvedGroup(writes);
    return SyncApplyOutcome{binding.tableName, merged.isTombstone(), merged.transcriptionId()};
}

}  // namespace TembraCore
