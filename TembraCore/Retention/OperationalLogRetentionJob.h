#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AuthAuditRepository;
class AuthSessionRepository;

// Deletes the account's operational logs ("authorization_audit_log", then "auth_sessions") older
// than a fixed 90 days, in batches of at most 5000 rows, oldest first, giving way to other work
// between batches. Not a user setting. A pass never throws.
class OperationalLogRetentionJob final : public Async::Actor {
  public:
    struct Result {
        std::int64_t auditRows = 0;
        std::int64_t sessionRows = 0;

        static const Result zero;

        bool operator==(const Result&) const = default;
    };

    static constexpr std::int64_t windowDays = 90;
    static constexpr std::int64_t windowMs = windowDays * 86'400'000;
    static constexpr std::int64_t batchSize = 5000;

    OperationalLogRetentionJob(std::shared_ptr<AuthAuditRepository> audit,
                               std::shared_ptr<AuthSessionRepository> sessions);

    // `nowMs`: ms since 1970 UTC, rounded down.
    Async::Task<Result> run(std::int64_t nowMs);

  private:
    // Prunes one table until a batch deletes nothing or fails; the rows deleted.
    template <class Repository>
    Async::Task<std::int64_t> prune(Repository& repository, std::string_view table,
                                    std::int64_t cutoffMs);

    std::shared_ptr<AuthAuditRepository> audit_;
    std::shared_ptr<AuthSessionRepository> sessions_;
    TembraLogger log_{"consent"};
};

}  // namespace TembraCore
