#include "TembraCore/Retention/OperationalLogRetentionJob.h"

#include <string>

#include "TembraCore/Repositories/AuthLogRepositories.h"

namespace TembraCore {

const OperationalLogRetentionJob::Result OperationalLogRetentionJob::Result::zero{};

OperationalLogRetentionJob::OperationalLogRetentionJob(
    std::shared_ptr<AuthAuditRepository> audit, std::shared_ptr<AuthSessionRepository> sessions)
    : audit_(std::move(audit)), sessions_(std::move(sessions)) {}

template <class Repository>
Async::Task<std::int64_t> OperationalLogRetentionJob::prune(Repository& repository,
                                                            std::string_view table,
                                                            std::int64_t cutoffMs) {
    std::int64_t count = 0;
    while (true) {
        std::int64_t deleted = 0;
        try {
            deleted = repository.prune(cutoffMs, batchSize);
        } catch (...) {
            // The failed batch was rolled back whole; the rows left are still past the window at
            // the next pass.
            log_.warn("operational-log retention: " + std::string(table) + " batch failed after " +
                      std::to_string(count) + " rows — resumed next pass");
            co_return count;
        }
        if (deleted == 0)
            co_return count;
        count += deleted;
        // Give way: leave the actor's executor and queue up behind whatever waits for it.
        co_await Async::resumeOn(Async::ThreadPool::shared());
        co_await enter();
    }
}

Async::Task<OperationalLogRetentionJob::Result> OperationalLogRetentionJob::run(
    std::int64_t nowMs) {
    co_await enter();
    const auto cutoffMs = nowMs - windowMs;
    Result result;
    result.auditRows = co_await prune(*audit_, "authorization_audit_log", cutoffMs);
    result.sessionRows = co_await prune(*sessions_, "auth_sessions", cutoffMs);
    if (result.auditRows > 0 || result.sessionRows > 0)
        log_.info("operational-log retention: pruned " + std::to_string(result.auditRows) +
                  " audit + " + std::to_string(result.sessionRows) +
                  " session rows (window=" + std::to_string(windowDays) + "d)");
    co_return result;
}

}  // namespace TembraCore
