// The session lifecycle of TranscriptionManager: start, the bounded stop drain, detach, cancel
// and the transcript-only finalisation.

#include <algorithm>
#include <set>

#include "Platform/Async/EndsBy.h"
#include "TembraCore/Repositories/RecordingCascadeSteps.h"
#include "TembraCore/Transcription/TranscriptionManager.h"

namespace TembraCore {

namespace transcription_lifecycle_detail {

std::string channelName(Speaker speaker) {
    return std::string(rawValue(speaker));
}

}  // namespace transcription_lifecycle_detail

using transcription_lifecycle_detail::channelName;

Async::Task<TranscriptionId> TranscriptionManager::startSession(
    RecordingContext context, std::string modelId, CaptureMode captureMode,
    std::vector<ProviderBinding> bindings) {
    co_await enter();
    if (sessionId_) {
        log_.warn("session start refused: session already running id=" + sessionId_->rawValue);
        throw TranscriptionSessionActiveError();
    }
    // One provider per channel: the barrier and the merger key their state by channel.
    std::set<Speaker> speakers;
    for (const auto& binding : bindings) {
        if (!binding.provider || !speakers.insert(binding.speaker).second)
            throw std::invalid_argument("one provider per capture channel");
    }
    resetSessionState();
    const auto startedAt = now_();
    Transcription row;
    row.sourceSub = context.sourceSub;
    row.sourceEventId = context.sourceEventId;
    row.icalUid = context.icalUid;
    row.calendarEventId = context.calendarEventId;
    row.classSessionId = context.classSessionId;
    row.eventSnapshotTitle = context.eventSnapshotTitle;
    row.eventSnapshotStartMs = context.eventSnapshotStartMs;
    row.eventSnapshotOrganizerEmail = context.eventSnapshotOrganizerEmail;
    row.language = context.language;
    row.startedAtMs = startedAt;
    row.state = std::string(rawValue(TranscriptionState::recording));
    row.modelId = modelId;
    row.captureMode = std::string(rawValue(captureMode));
    row.role = "owner";
    const auto stored = transcriptions_.insert(row);

    sessionId_ = TranscriptionId{stored.id};
    startedAtMs_ = startedAt;
    ++sessionEpoch_;
    if (!feed_)
        feed_.emplace();
    if (!persistHealth_)
        persistHealth_.emplace();
    if (!bleedDrops_)
        bleedDrops_.emplace();
    flushBarrier_.liveChannels = speakers;
    flushBarrier_.outstanding.clear();
    flushBarrier_.waiters.clear();
    for (const auto& binding : bindings) {
        activeProviders_.push_back(binding.provider);
        startChannel(binding);
    }
    log_.info("session started id=" + stored.id + " mode=" + std::string(rawValue(captureMode)) +
              " channels=" + std::to_string(bindings.size()));
    co_return *sessionId_;
}

Async::Task<bool> TranscriptionManager::stopProvidersWithin(Duration bound,
                                                            bool cancelChannelsFirst) {
    auto providers = activeProviders_;
    std::vector<Async::TaskHandle<void>> channels;
    for (const auto& channel : channelTasks_) {
        if (cancelChannelsFirst) {
            channel.events.cancel();
            channel.errors.cancel();
        } else {
            channels.push_back(channel.events);
            channels.push_back(channel.errors);
        }
    }
    const auto deadline = clock_.now() + bound;
    auto work =
        Async::spawn(Async::ThreadPool::shared(), [providers, channels]() -> Async::Task<void> {
            for (const auto& provider : providers) {
                try {
                    co_await provider->stop();
                } catch (...) {
                }
            }
            for (const auto& channel : channels) {
                try {
                    co_await channel.value();
                } catch (...) {
                }
            }
        });
    // On time-out the work is cancelled and left to end on its own: a provider that ignores
    // cancellation must not hold the caller, so nobody waits for it any longer.
    const bool inTime = co_await Async::endsBy(clock_, deadline, work);
    if (!inTime)
        work.cancel();
    co_return inTime;
}

Async::Task<void> TranscriptionManager::drainSession() {
    const TranscriptionId sessionId = *sessionId_;
    const bool inTime = co_await stopProvidersWithin(providerWaitBound_, false);
    const auto channelCount = std::to_string(activeProviders_.size());
    if (inTime) {
        log_.info("stop stage=capture-stop ok channels=" + channelCount);
    } else {
        // What a late channel still held is lost, so the recording cannot count as complete.
        for (const auto& channel : channelTasks_) {
            if (channel.events.isFinished() && channel.errors.isFinished())
                continue;
            log_.warn("channel " + channelName(channel.speaker) +
                      " did not end within the stop bound — cancelled, session recoverable");
            channel.events.cancel();
            channel.errors.cancel();
        }
        sawRecoverableError_ = true;
        log_.warn("stop stage=capture-stop failed channels=" + channelCount);
    }

    auto kept = reconcileBleed(merger_.drain());
    const auto outcome = co_await persistDrained(std::move(kept), sessionId);
    const auto missing = unwrittenRows_.size();
    if (missing > 0) {
        log_.warn("stop stage=drain failed segments=" + std::to_string(outcome.persisted) +
                  " late=" + std::to_string(missing) +
                  " reason=" + (drainDeadlineBreached_ ? "drainDeadline" : "persistFailed"));
    } else {
        log_.info("stop stage=drain ok segments=" + std::to_string(outcome.persisted) +
                  (outcome.writtenLate > 0 ? " late=" + std::to_string(outcome.writtenLate) : ""));
    }
    if (merger_.breachCount() > 0)
        log_.debug("merge order breaches this session: " + std::to_string(merger_.breachCount()));
    if (const auto summary = bleedReconciler_.summaryLine())
        log_.debug(*summary);
    co_await finishSubSpeakerEnrichment();
}

Async::Task<TranscriptionManager::DrainOutcome> TranscriptionManager::persistDrained(
    std::vector<TranscribedSegment> kept, TranscriptionId sessionId) {
    DrainOutcome outcome;
    const auto start = clock_.now();
    std::size_t next = 0;
    while (next < kept.size()) {
        if (clock_.now() - start > drainDeadline_) {
            drainDeadlineBreached_ = true;
            break;
        }
        const auto end = std::min(kept.size(), next + drainChunkSize);
        std::vector<TranscribedSegment> chunk(kept.begin() + static_cast<std::ptrdiff_t>(next),
                                              kept.begin() + static_cast<std::ptrdiff_t>(end));
        auto labelled = co_await labelSystemRows(std::move(chunk));
        const auto firstSequence = nextSequence_;
        nextSequence_ += static_cast<std::int64_t>(labelled.size());
        outcome.persisted += persistSegments(labelled, sessionId, firstSequence);
        next = end;
    }
    if (next < kept.size()) {
        // Past the deadline the rest still goes in, as one last batch without asking the
        // resolver (the final enrichment pass labels those rows): a recording must not close
        // with rows left out.
        std::vector<TranscribedSegment> rest(kept.begin() + static_cast<std::ptrdiff_t>(next),
                                             kept.end());
        const auto firstSequence = nextSequence_;
        nextSequence_ += static_cast<std::int64_t>(rest.size());
        outcome.writtenLate = static_cast<std::int64_t>(rest.size());
        outcome.persisted += persistSegments(rest, sessionId, firstSequence);
    }
    // Rows that failed earlier get their last try here.
    if (!unwrittenRows_.empty())
        outcome.persisted += persistSegments({}, sessionId, nextSequence_);
    co_return outcome;
}

void TranscriptionManager::finalizeStoppedRow(const TranscriptionId& id, TranscriptionState state,
                                              std::int64_t endMs, std::int64_t durationSeconds) {
    std::optional<Transcription> row;
    try {
        row = transcriptions_.fetch(id.rawValue);
    } catch (const std::exception&) {
        log_.error("stop stage=finalize failed reason=writeFailed");
        return;
    }
    if (!row) {
        log_.error("stop stage=finalize failed reason=rowMissing");
        return;
    }
    row->state = std::string(rawValue(state));
    row->endedAtMs = endMs;
    row->durationSeconds = durationSeconds;
    try {
        transcriptions_.insert(*row);
        log_.info("stop stage=finalize ok");
    } catch (const std::exception&) {
        log_.error("stop stage=finalize failed reason=writeFailed");
    }
}

Async::Task<std::optional<TranscriptionId>> TranscriptionManager::stopSession() {
    co_await enter();
    if (!sessionId_ || sessionClosing_)
        co_return std::nullopt;
    sessionClosing_ = true;
    const TranscriptionId id = *sessionId_;
    co_await drainSession();
    const auto endMs = now_();
    std::int64_t durationSeconds = 0;
    if (firstSegmentStartWall_ && lastSegmentEndWall_ &&
        *lastSegmentEndWall_ >= *firstSegmentStartWall_) {
        durationSeconds = (*lastSegmentEndWall_ - *firstSegmentStartWall_) / 1000;
    } else {
        durationSeconds = std::max<std::int64_t>(0, endMs - startedAtMs_.value_or(endMs)) / 1000;
    }
    // A row that never reached the store makes the recording incomplete, whatever else went well.
    const auto state = sawRecoverableError_ || !unwrittenRows_.empty()
                           ? TranscriptionState::recoverableError
                           : TranscriptionState::completed;
    finalizeStoppedRow(id, state, endMs, durationSeconds);
    log_.info("session stopped id=" + id.rawValue + " state=" + std::string(rawValue(state)) +
              " segments=" + std::to_string(persistedSegmentCount_) +
              " duration=" + std::to_string(durationSeconds) + "s");
    teardownSession();
    co_return id;
}

Async::Task<void> TranscriptionManager::detachSession() {
    co_await enter();
    if (!sessionId_ || sessionClosing_)
        co_return;
    sessionClosing_ = true;
    const TranscriptionId id = *sessionId_;
    co_await drainSession();
    log_.info("session detached id=" + id.rawValue +
              " state=recording (preserved) segments=" + std::to_string(persistedSegmentCount_));
    teardownSession();
}

void TranscriptionManager::discardRecording(const TranscriptionId& id) {
    const auto nowMs = now_();
    // One write: a cancelled recording is gone whole or not at all, never a live row over
    // tombstoned segments.
    transcriptions_.write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        RecordingCascadeSteps steps(transcriptions_, db, nowMs);
        steps.softDeleteChildren(RecordingCascadeSteps::segments, id.rawValue, std::nullopt);
        const auto found = db.fetchOne(
            "SELECT * FROM transcriptions WHERE id = ? AND deleted_at IS NULL", {id.rawValue});
        if (!found)
            return;
        auto recording = Transcription::fromRow(*found);
        recording.deletedAt = nowMs;
        TranscriptionRepository::stampEnvelope(recording, transcriptions_.identity(), false);
        if (!db.update(Transcription::databaseTableName, recording.columnValues(), {"id"}))
            throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
        transcriptions_.enqueue(recording, MutationOp::softDelete, db);
    });
}

Async::Task<void> TranscriptionManager::cancelSession() {
    co_await enter();
    if (!sessionId_ || sessionClosing_)
        co_return;
    sessionClosing_ = true;
    const TranscriptionId id = *sessionId_;
    const bool inTime = co_await stopProvidersWithin(cancelDeadline_, true);
    if (!inTime)
        log_.warn("cancel: providers did not stop within the bound — abandoned id=" + id.rawValue);
    merger_.drain();
    unwrittenRows_.clear();
    try {
        discardRecording(id);
    } catch (const std::exception&) {
        log_.error("cancel cleanup failed for id=" + id.rawValue);
    }
    log_.info("session cancelled id=" + id.rawValue + " (tombstoned, no orphan)");
    teardownSession();
}

Async::Task<void> TranscriptionManager::finalizeTranscriptOnly(TranscriptionId id) {
    co_await enter();
    auto row = transcriptions_.fetch(id.rawValue);
    if (!row || row->state == rawValue(TranscriptionState::completed))
        co_return;
    row->state = std::string(rawValue(TranscriptionState::capturedNoSummary));
    if (!row->endedAtMs)
        row->endedAtMs = now_();
    transcriptions_.insert(*row);
    log_.info("session finalized transcript-only id=" + id.rawValue);
}

}  // namespace TembraCore
