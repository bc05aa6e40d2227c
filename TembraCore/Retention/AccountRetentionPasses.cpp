#include "TembraCore/Retention/AccountRetentionPasses.h"

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Retention/OperationalLogRetentionJob.h"
#include "TembraCore/Retention/TranscriptRetentionJob.h"
#include "TembraCore/Retention/TrashRetentionJob.h"

namespace TembraCore {

Async::Task<void> AccountRetentionPasses::run(std::shared_ptr<DatabaseManager> databases,
                                              IdentityContext identity,
                                              std::function<std::int64_t()> nowMs) {
    std::shared_ptr<SQLite::Pool> pool;
    try {
        auto opening = databases->accountPool(identity);
        pool = co_await std::move(opening);
    } catch (...) {
        TembraLogger("auth").error("retention pass skipped — account pool unavailable");
        co_return;
    }
    const std::shared_ptr<const AuthorizationPolicy> policy =
        std::make_shared<PermissiveLoggingPolicy>();
    const RetentionSettings settings(
        std::make_shared<AccountStateRepository>(pool, identity, policy, RepositoryTelemetry()));
    const auto transcriptions =
        std::make_shared<TranscriptionRepository>(pool, identity, policy, RepositoryTelemetry());

    auto transcripts = std::make_shared<TranscriptRetentionJob>(settings, transcriptions);
    co_await transcripts->run(nowMs());

    auto trash = std::make_shared<TrashRetentionJob>(
        settings,
        std::make_shared<ActionItemRepository>(pool, identity, policy, RepositoryTelemetry()),
        std::make_shared<NoteRepository>(pool, identity, policy, RepositoryTelemetry()),
        databases->notesAttachmentsDirectory(identity), transcriptions);
    co_await trash->run(nowMs());

    // Pruning writes must not add audit rows of their own to the log they prune.
    auto logs = std::make_shared<OperationalLogRetentionJob>(
        std::make_shared<AuthAuditRepository>(pool, identity, policy, false, RepositoryTelemetry()),
        std::make_shared<AuthSessionRepository>(pool, identity, policy, false,
                                                RepositoryTelemetry()));
    co_await logs->run(nowMs());
}

}  // namespace TembraCore
