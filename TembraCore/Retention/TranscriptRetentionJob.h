#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Retention/RetentionSettings.h"

namespace TembraCore {

class TranscriptionRepository;

// Retires the recordings past the account's auto-delete window: each one, with its live
// transcript, summaries, action items and speaker attributions, is tombstoned and handed to sync
// as a soft delete (deletion source "retention"), never put in the user's trash. Recordings
// retired earlier whose tombstones have left the outbox are then removed from the file. One pass
// per sign-in; a pass never throws.
class TranscriptRetentionJob final : public Async::Actor {
  public:
    struct Result {
        std::int64_t transcripts = 0;
        std::int64_t segments = 0;
        std::int64_t summaries = 0;
        std::int64_t actionItems = 0;

        static const Result zero;

        bool operator==(const Result&) const = default;
    };

    static constexpr std::int64_t dayMs = 86'400'000;
    // Free pages handed back to the file system after a pass that retired anything.
    static constexpr std::int64_t vacuumPages = 1000;
    // Retired recordings removed from the file per pass; a backlog drains over later passes.
    static constexpr std::int64_t retiredPurgeBatch = 500;

    TranscriptRetentionJob(RetentionSettings retention,
                           std::shared_ptr<TranscriptionRepository> transcriptions);

    // `nowMs`: ms since 1970 UTC, rounded down.
    Async::Task<Result> run(std::int64_t nowMs);

  private:
    // Removes retired recordings whose tombstones have synced; how many went.
    std::int64_t purgeRetired();
    // Purges retired recordings, then returns free pages when this pass retired or purged any.
    void reclaim(bool retiredAny);

    RetentionSettings retention_;
    std::shared_ptr<TranscriptionRepository> transcriptions_;
    TembraLogger log_{"consent"};
};

}  // namespace TembraCore
