#include "TembraCore/Retention/TranscriptRetentionJob.h"

#include <string>
#include <vector>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

const TranscriptRetentionJob::Result TranscriptRetentionJob::Result::zero{};

TranscriptRetentionJob::TranscriptRetentionJob(
    RetentionSettings retention, std::shared_ptr<TranscriptionRepository> transcriptions)
    : retention_(std::move(retention)), transcriptions_(std::move(transcriptions)) {}

std::int64_t TranscriptRetentionJob::purgeRetired() {
    try {
        return static_cast<std::int64_t>(
            transcriptions_->purgeRetiredRecordings(retiredPurgeBatch).size());
    } catch (...) {
        log_.warn("retention: retired recording purge failed — retried next pass");
        return 0;
    }
}

void TranscriptRetentionJob::reclaim(bool retiredAny) {
    const bool purgedAny = purgeRetired() > 0;
    if (!retiredAny && !purgedAny)
        return;
    try {
        transcriptions_->incrementalVacuum(vacuumPages);
    } catch (...) {
        log_.warn("retention: post-sweep incremental vacuum failed");
    }
}

Async::Task<TranscriptRetentionJob::Result> TranscriptRetentionJob::run(std::int64_t nowMs) {
    co_await enter();
    std::int64_t days = 0;
    try {
        days = retention_.retentionDays();
    } catch (...) {
        log_.warn("retention pass skipped — window unreadable");
        co_return Result::zero;
    }
    if (days < 1) {
        log_.debug("retention pass: window off, no-op");
        co_return Result::zero;
    }
    const auto cutoffMs = nowMs - days * dayMs;

    std::vector<Transcription> candidates;
    try {
        candidates = transcriptions_->retentionCandidates(cutoffMs);
    } catch (...) {
        log_.warn("retention pass skipped — selection failed");
        co_return Result::zero;
    }
    if (candidates.empty()) {
        log_.debug("retention pass: 0 transcripts past window (days=" + std::to_string(days) + ")");
        reclaim(false);
        co_return Result::zero;
    }

    Result result;
    for (const auto& candidate : candidates) {
        try {
            const auto counts = transcriptions_->tombstoneForRetention(candidate.id);
            result.segments += counts.segments;
            result.summaries += counts.summaries;
            result.actionItems += counts.actionItems;
            if (counts.parentTombstoned)
                ++result.transcripts;
        } catch (...) {
            log_.warn("retention: cascade failed for one transcript — retried next pass");
        }
    }
    log_.info("retention pass: tombstoned " + std::to_string(result.transcripts) +
              " transcripts, " + std::to_string(result.segments) + " segments, " +
              std::to_string(result.summaries) + " summaries, " +
              std::to_string(result.actionItems) + " action items (days=" + std::to_string(days) +
              ")");

    reclaim(result != Result::zero);
    co_return result;
}

}  // namespace TembraCore
