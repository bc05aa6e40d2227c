#pragma once

#include <cstdint>

#include "Platform/Async/Task.h"

namespace TembraCore {

class SyncQueueRepository;

// Empties the outbox of an account that launched without a sync engine, so rows queued while one
// existed do not pile up for ever.
namespace SyncQueueLaunchPrune {

inline constexpr std::int64_t batchSize = 5000;

// Deletes the oldest rows in batches of `batchSize`, each its own write transaction, yielding
// between batches, until a batch deletes nothing or fails; a failure is logged and leaves the rest
// for the next launch. Never throws; returns the number of rows deleted.
Async::Task<std::int64_t> run(SyncQueueRepository& queue);

}  // namespace SyncQueueLaunchPrune

}  // namespace TembraCore
