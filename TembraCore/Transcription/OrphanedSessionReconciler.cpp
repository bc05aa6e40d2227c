#include "TembraCore/Transcription/OrphanedSessionReconciler.h"

#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

namespace orphaned_session_detail {

constexpr std::string_view rowFailedLine =
    "orphaned-session reconcile failed for one row — skipping (continuing the sweep)";

// Only this device can know that a recording of its own is no longer capturing.
std::vector<Transcription> ownDangling(std::vector<Transcription> rows,
                                       const std::string& deviceId) {
    std::vector<Transcription> own;
    for (auto& row : rows)
        if (row.originDeviceId == deviceId)
            own.push_back(std::move(row));
    return own;
}

Transcription finalised(Transcription row, std::int64_t sweepMs) {
    if (!row.endedAtMs)
        row.endedAtMs = sweepMs;
    row.state = std::string(rawValue(TranscriptionState::capturedNoSummary));
    return row;
}

std::string summaryLine(std::int64_t count) {
    return "orphaned-session reconcile: finalized " + std::to_string(count) +
           " dangling recording row(s) transcript-only";
}

}  // namespace orphaned_session_detail

OrphanedSessionReconciler::OrphanedSessionReconciler(TranscriptionRepository& transcriptions,
                                                     std::function<std::int64_t()> nowMs)
    : transcriptions_(transcriptions), nowMs_(std::move(nowMs)) {}

Async::Task<std::int64_t> OrphanedSessionReconciler::run() {
    using namespace orphaned_session_detail;
    co_await Async::enterMainActor();
    auto all = co_await transcriptions_.recordingsInProgressAsync();
    auto dangling = ownDangling(std::move(all), transcriptions_.identity().deviceId);
    if (dangling.empty())
        co_return 0;
    const auto sweepMs = nowMs_();
    std::int64_t count = 0;
    for (auto& row : dangling) {
        bool saved = true;
        auto closed = finalised(std::move(row), sweepMs);
        try {
            co_await transcriptions_.insertAsync(std::move(closed));
        } catch (const std::exception&) {
            saved = false;
        }
        if (!saved) {
            log_.error(rowFailedLine);
            continue;
        }
        ++count;
    }
    log_.info(summaryLine(count));
    co_return count;
}

std::int64_t OrphanedSessionReconciler::runBlocking() {
    using namespace orphaned_session_detail;
    auto dangling =
        ownDangling(transcriptions_.recordingsInProgress(), transcriptions_.identity().deviceId);
    if (dangling.empty())
        return 0;
    const auto sweepMs = nowMs_();
    std::int64_t count = 0;
    for (auto& row : dangling) {
        try {
            transcriptions_.insert(finalised(std::move(row), sweepMs));
            ++count;
        } catch (const std::exception&) {
            log_.error(rowFailedLine);
        }
    }
    log_.info(summaryLine(count));
    return count;
}

RestoreRepairReconciler::RestoreRepairReconciler(TranscriptionRepository& transcriptions)
    : transcriptions_(transcriptions) {}

Async::Task<RestoreRepairCounts> RestoreRepairReconciler::run() {
    co_await Async::enterMainActor();
    const auto counts = co_await transcriptions_.repairRestoredRecordings();
    if (counts == RestoreRepairCounts{})
        co_return counts;
    log_.info("restore repair: revived segments=" + std::to_string(counts.segments) +
              " summaries=" + std::to_string(counts.summaries) +
              " items=" + std::to_string(counts.actionItems) +
              " participations=" + std::to_string(counts.participations) +
              " attributions=" + std::to_string(counts.speakerAttributions) +
              " recounted=" + std::to_string(counts.personsRecounted));
    co_return counts;
}

}  // namespace TembraCore
