#include "TembraCore/Summaries/StaleSummaryReconciler.h"

#include "TembraCore/Repositories/SummaryRepository.h"

namespace TembraCore {

Async::Task<std::int64_t> StaleSummaryReconciler::run() const {
    const auto pending = co_await summaries->pendingSummaries();
    if (pending.empty())
        co_return 0;
    const std::string& deviceId = summaries->identity().deviceId;
    const std::int64_t foreignCutoffMs = now() - foreignReservationLifetimeMs;
    std::int64_t released = 0;
    for (const auto& row : pending) {
        const bool ours = row.originDeviceId == deviceId;
        const bool abandoned = row.generatedAtMs.value_or(row.createdAt) < foreignCutoffMs;
        if (!ours && !abandoned)
            continue;
        bool deleted = true;
        try {
            auto release = summaries->softDeleteAsync(row.id);
            co_await std::move(release);
        } catch (...) {
            deleted = false;
        }
        if (deleted)
            ++released;
        else
            log.error(
                "stale-summary reconcile failed for one row — skipping (continuing the sweep)");
    }
    log.info("stale-summary reconcile: released " + std::to_string(released) +
             " stranded reservation(s)");
    co_return released;
}

}  // namespace TembraCore
