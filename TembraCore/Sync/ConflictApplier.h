#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Sync/SyncPullSummary.h"
#include "TembraCore/Sync/SyncQueueRepository.h"
#include "TembraCore/Sync/SyncTableRegistry.h"

namespace TembraCore {

// Writes remote copies of rows into the local tables, resolving each against the local copy.
class ConflictApplying {
  public:
    virtual ~ConflictApplying() = default;
    // Nothing when nothing was written.
    virtual std::optional<SyncApplyOutcome> apply(const SyncRecord& record,
                                                  const SyncTableBinding& binding) = 0;
    // Turns the local row of a record the zone deleted into a tombstone and queues it.
    virtual std::optional<SyncApplyOutcome> applyDeletion(const AnyUserOwnedRecord& row,
                                                          const SyncTableBinding& binding) = 0;
};

// The one applier of an account, shared by the pull and the drainer. Stateless; it neither retries
// nor logs failures: every error reaches the caller and nothing is written after a failed step.
class ConflictApplier final : public ConflictApplying {
  public:
    // `now` gives milliseconds since 1970 for the tombstones of remote deletions.
    explicit ConflictApplier(QueuedMutationProbing& queuedMutations,
                             std::function<std::int64_t()> now = {});

    // Decodes, resolves against the local row, guards stale re-pulls, folds natural-key twins and
    // writes the winner. A record whose name is not its row's id, or whose winner's version cannot
    // advance, is logged at error level and not applied.
    std::optional<SyncApplyOutcome> apply(const SyncRecord& record,
                                          const SyncTableBinding& binding) override;
    // Nothing, with an error line, for a row whose version cannot advance.
    std::optional<SyncApplyOutcome> applyDeletion(const AnyUserOwnedRecord& row,
                                                  const SyncTableBinding& binding) override;

  private:
    QueuedMutationProbing& queuedMutations_;
    std::function<std::int64_t()> now_;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
