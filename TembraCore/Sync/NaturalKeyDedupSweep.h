#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Sync/SyncPullSummary.h"
#include "TembraCore/Sync/SyncTableRegistry.h"

namespace TembraCore {

// Folds the live rows that share a natural key, created on several devices, into one row: the
// smallest id survives with the content of the conflict winner, every other id becomes a
// tombstone, and all of it is queued so the other devices reach the same rows.
class NaturalKeyDedupSweep {
  public:
    explicit NaturalKeyDedupSweep(SyncTableRegistry registry);

    // Resolves every group of every table with a natural key; returns the tables in which a
    // group was resolved. Never throws: a table that fails is skipped until the next run.
    std::set<std::string> run() const;

    // One group: none for fewer than two rows, or when a version cannot advance (logged at error
    // level, nothing written). The merged row and the retired twins are written in one
    // transaction, so a failure leaves the group as it was for the next run. Throws what the
    // writes throw.
    static std::optional<SyncApplyOutcome> resolveGroup(std::vector<AnyUserOwnedRecord> rows,
                                                        const SyncTableBinding& binding);

  private:
    SyncTableRegistry registry_;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
