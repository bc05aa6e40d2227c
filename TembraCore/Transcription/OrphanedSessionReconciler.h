#pragma once

// Launch repairs of recordings: recordings a crash or quit left "recording" are closed as kept
// without a summary, and children that stayed tombstoned under a restored recording are revived.
// Both run on the main actor, one after the other, and keep no state between runs.

#include <cstdint>
#include <functional>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

class OrphanedSessionReconciler {
  public:
    // `nowMs` gives wall-clock milliseconds since 1970. The store must outlive the reconciler.
    OrphanedSessionReconciler(TranscriptionRepository& transcriptions,
                              std::function<std::int64_t()> nowMs);

    // Finalises this device's dangling recordings; returns how many. A recording still capturing
    // on another device (synced here) is left alone. Throws when the dangling rows cannot be read.
    Async::Task<std::int64_t> run();
    std::int64_t runBlocking();

  private:
    TranscriptionRepository& transcriptions_;
    std::function<std::int64_t()> nowMs_;
    TembraLogger log_{"meeting"};
};

class RestoreRepairReconciler {
  public:
    explicit RestoreRepairReconciler(TranscriptionRepository& transcriptions);

    // Rethrows the store's failure; the store leaves no partial repair.
    Async::Task<RestoreRepairCounts> run();

  private:
    TranscriptionRepository& transcriptions_;
    TembraLogger log_{"sync"};
};

}  // namespace TembraCore
