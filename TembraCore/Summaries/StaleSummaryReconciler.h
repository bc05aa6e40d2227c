#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class SummaryRepository;

// Releases, once at launch, the spend reservations that a run of this device left pending when
// the process ended mid-run, so they stop counting against the day's cap. Pending rows sync
// between devices: another device's reservation is left alone while its run may still be going,
// and released only once it is older than any run could take.
struct StaleSummaryReconciler {
    // How long another device's reservation is taken to be running, in milliseconds.
    static constexpr std::int64_t foreignReservationLifetimeMs = 60 * 60 * 1000;

    std::shared_ptr<SummaryRepository> summaries;
    std::function<std::int64_t()> now;  // milliseconds since 1970
    TembraLogger log{"summary"};

    // The number of reservations released. A failing read is thrown as TembraDatabaseError; a
    // row that fails to delete is logged and skipped. The reconciler must outlive the task.
    Async::Task<std::int64_t> run() const;
};

}  // namespace TembraCore
