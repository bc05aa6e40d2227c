#include "TembraCore/Sync/ConflictApplier.h"

#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Sync/ConflictResolver.h"
#include "TembraCore/Sync/NaturalKeyDedupSweep.h"

namespace TembraCore {

ConflictApplier::ConflictApplier(QueuedMutationProbing& queuedMutations,
                                 std::function<std::int64_t()> now)
    : queuedMutations_(queuedMutations),
      now_(now ? std::move(now) : std::function<std::int64_t()>(UTCClock::nowMillis)) {}

std::optional<SyncApplyOutcome> ConflictApplier::apply(const SyncRecord& record,
                                                       const SyncTableBinding& binding) {
    const auto& name = record.recordName;
    auto remote = binding.decode(record);
    // The local row is found by the record's name and the write goes by the payload's id: when
    // they differ the resolution would judge one row and overwrite another.
    if (remote.id() != name) {
        log_.error("pulled record name differs from its row id table=" + binding.tableName +
                   " name=" + name + " id=" + remote.id() + "; skipping");
        return std::nullopt;
    }

    std::optional<AnyUserOwnedRecord> toWrite;
    bool resolvedWinner = false;
    if (auto local = binding.fetchLocalAny(name); !local) {
        toWrite = std::move(remote);
    } else {
        const auto resolution =
            ConflictResolver::resolve(ConflictResolver::Metadata::of(local->envelope()),
                                      ConflictResolver::Metadata::of(record));
        if (resolution.branch == ConflictResolver::Branch::identical)
            return std::nullopt;
        if (resolution.winner == ConflictResolver::Winner::remote) {
            toWrite = std::move(remote);
        } else {
            const auto remoteVersion = record.version();
            const auto localVersion = local->envelope().version;
            if (remoteVersion < localVersion) {
                if (queuedMutations_.hasQueuedMutation(binding.tableName, name)) {
                    log_.debug("stale re-pull no-op id=" + name + " table=" + binding.tableName);
                    return std::nullopt;
                }
                log_.debug("stale re-pull heal id=" + name + " table=" + binding.tableName +
                           " local=" + std::to_string(localVersion) +
                           " server=" + std::to_string(remoteVersion));
            }
            if (!resolution.advancedVersion) {
                log_.error("conflict skipped id=" + name + " table=" + binding.tableName +
                           ": the version is at its largest value and cannot advance");
                return std::nullopt;
            }
            local->envelope().version = *resolution.advancedVersion;
            toWrite = std::move(*local);
            resolvedWinner = true;
        }
        log_.debug("conflict resolved id=" + name +
                   " winner=" + std::string(rawValue(resolution.winner)) +
                   " branch=" + std::string(rawValue(resolution.branch)));
    }

    if (binding.naturalKey && !toWrite->isTombstone()) {
        if (const auto key = binding.naturalKey->keyOf(*toWrite)) {
            std::vector<AnyUserOwnedRecord> group{*toWrite};
            for (auto& row : binding.naturalKey->fetchLiveByKey(*key)) {
                if (row.id() != toWrite->id())
                    group.push_back(std::move(row));
            }
            const auto twins = group.size() - 1;
            if (twins > 0) {
                auto outcome = NaturalKeyDedupSweep::resolveGroup(std::move(group), binding);
                log_.debug("natural-key collision resolved id=" + name +
                           " table=" + binding.tableName + " twins=" + std::to_string(twins));
                return outcome;
            }
        }
    }

    if (resolvedWinner)
        binding.applyResolvedWinner(*toWrite);
    else
        binding.applyRemote(*toWrite);
    return SyncApplyOutcome{binding.tableName, toWrite->isTombstone(), toWrite->transcriptionId()};
}

std::optional<SyncApplyOutcome> ConflictApplier::applyDeletion(const AnyUserOwnedRecord& row,
                                                               const SyncTableBinding& binding) {
    const auto version = ConflictResolver::nextVersion(row.envelope().version);
    if (!version) {
        log_.error("pull deletion skipped id=" + row.id() + " table=" + binding.tableName +
                   ": the version is at its largest value and cannot advance");
        return std::nullopt;
    }
    AnyUserOwnedRecord tombstone = row;
    tombstone.envelope().deletedAt = now_();
    tombstone.envelope().version = *version;
    binding.applyResolvedWinner(tombstone);
    log_.debug("pull deletion → soft-delete id=" + row.id());
    return SyncApplyOutcome{binding.tableName, true, tombstone.transcriptionId()};
}

}  // namespace TembraCore
