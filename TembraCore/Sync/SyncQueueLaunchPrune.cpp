#include "TembraCore/Sync/SyncQueueLaunchPrune.h"

#include "Platform/Async/Executor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Sync/SyncQueueRepository.h"

namespace TembraCore {

namespace sync_queue_launch_prune_detail {

// Gives other work a turn: the task is posted back to its executor instead of running on.
struct YieldToExecutor {
    bool await_ready() const noexcept { return false; }
    template <Async::detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        Async::Executor* executor = handle.promise().context.executor;
        if (executor == nullptr)
            executor = &Async::ThreadPool::shared();
        executor->post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// One batch; nothing when it failed.
std::optional<std::int64_t> pruneBatch(SyncQueueRepository& queue) {
    try {
        return queue.pruneOldest(SyncQueueLaunchPrune::batchSize);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace sync_queue_launch_prune_detail

namespace SyncQueueLaunchPrune {

Async::Task<std::int64_t> run(SyncQueueRepository& queue) {
    using namespace sync_queue_launch_prune_detail;
    const TembraLogger log("sync");
    std::int64_t total = 0;
    for (;;) {
        const auto deleted = pruneBatch(queue);
        if (!deleted) {
            log.warn("launch prune batch failed after " + std::to_string(total) +
                     " rows; resuming next launch");
            co_return total;
        }
        if (*deleted == 0)
            break;
        total += *deleted;
        co_await YieldToExecutor{};
    }
    if (total > 0)
        log.info("launch posture (no sync engine): pruned " + std::to_string(total) +
                 " sync_queue rows");
    co_return total;
}

}  // namespace SyncQueueLaunchPrune

}  // namespace TembraCore
