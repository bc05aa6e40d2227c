#include "TembraCore/Transcription/TranscriptionManager.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace TembraCore {

namespace transcription_manager_detail {

std::string speakerText(Speaker speaker) {
    return std::string(rawValue(speaker));
}

}  // namespace transcription_manager_detail

using transcription_manager_detail::speakerText;

TranscriptionManager::TranscriptionManager(TranscriptionRepository& transcriptions,
                                           TranscriptSegmentPersisting& segments,
                                           std::int64_t crossChannelSkewMs, Duration drainDeadline,
                                           Duration cancelDeadline, bool bleedReconciliationEnabled,
                                           std::function<std::int64_t()> now, Async::Clock& clock,
                                           Duration providerWaitBound)
    : transcriptions_(transcriptions),
      segments_(segments),
      now_(std::move(now)),
      clock_(clock),
      crossChannelSkewMs_(crossChannelSkewMs),
      bleedReconciler_(BleedReconcilerConfig(crossChannelSkewMs)),
      bleedReconciliationEnabled_(bleedReconciliationEnabled),
      drainDeadline_(drainDeadline),
      cancelDeadline_(cancelDeadline),
      providerWaitBound_(providerWaitBound) {}

// Output streams ---------------------------------------------------------------------------------

Async::Task<Async::Channel<FeedRow>> TranscriptionManager::feedStream() {
    co_await enter();
    if (!feed_)
        feed_.emplace();
    co_return *feed_;
}

Async::Task<Async::Channel<BleedDrop>> TranscriptionManager::bleedDropStream() {
    co_await enter();
    if (!bleedDrops_)
        bleedDrops_.emplace();
    co_return *bleedDrops_;
}

Async::Task<Async::Channel<TranscriptPersistHealth>> TranscriptionManager::persistHealthStream() {
    co_await enter();
    if (!persistHealth_)
        persistHealth_.emplace();
    co_return *persistHealth_;
}

Async::Task<Async::Channel<SubSpeakerUpdate>> TranscriptionManager::subSpeakerUpdateStream() {
    co_await enter();
    if (!subSpeakerUpdates_)
        subSpeakerUpdates_.emplace();
    co_return *subSpeakerUpdates_;
}

Async::Task<void> TranscriptionManager::updateAnchor(SyncAnchor anchor) {
    co_await enter();
    currentAnchor_ = anchor;
}

Async::Task<void> TranscriptionManager::setSubSpeakerResolver(
    std::shared_ptr<SubSpeakerResolving> resolver) {
    co_await enter();
    subSpeakerResolver_ = std::move(resolver);
}

// Release path -----------------------------------------------------------------------------------

std::vector<TranscribedSegment> TranscriptionManager::reconcileBleed(
    std::vector<TranscribedSegment> segments) {
    if (!bleedReconciliationEnabled_)
        return segments;
    auto kept = bleedReconciler_.reconcile(std::move(segments));
    if (bleedDrops_) {
        for (const auto& drop : bleedReconciler_.lastDropped())
            bleedDrops_->yield(drop);
    }
    return kept;
}

Async::Task<std::vector<TranscribedSegment>> TranscriptionManager::labelSystemRows(
    std::vector<TranscribedSegment> segments) {
    auto resolver = subSpeakerResolver_;
    if (!resolver)
        co_return segments;
    for (auto& segment : segments) {
        if (segment.speaker != Speaker::system || segment.subSpeakerId)
            continue;
        auto label = co_await resolver->resolve(segment.startOffsetMs, segment.endOffsetMs);
        segment.subSpeakerId = std::move(label);
    }
    co_return segments;
}

Async::Task<void> TranscriptionManager::persistReleased(std::vector<TranscribedSegment> segments,
                                                        TranscriptionId sessionId) {
    if (segments.empty())
        co_return;
    // Numbers are taken before the resolver may suspend us, so they follow release order.
    const auto firstSequence = nextSequence_;
    nextSequence_ += static_cast<std::int64_t>(segments.size());
    const auto epoch = sessionEpoch_;
    auto labelled = co_await labelSystemRows(std::move(segments));
    if (epoch != sessionEpoch_ || !sessionId_) {
        // The session ended while the resolver answered. The rows still belong to its recording,
        // but not to the counters, feed and retries of whatever runs now.
        std::vector<TranscriptSegment> records;
        for (std::size_t index = 0; index < labelled.size(); ++index)
            records.push_back(labelled[index].record(
                sessionId, firstSequence + static_cast<std::int64_t>(index)));
        try {
            segments_.upsertBatch(std::move(records));
        } catch (const std::exception&) {
            log_.error("segment persist failed after session end rows=" +
                       std::to_string(labelled.size()));
        }
        co_return;
    }
    persistSegments(labelled, sessionId, firstSequence);
}

std::int64_t TranscriptionManager::persistSegments(const std::vector<TranscribedSegment>& segments,
                                                   const TranscriptionId& sessionId,
                                                   std::int64_t firstSequence) {
    // Rows that failed before go first, under their own numbers.
    const std::size_t retries = unwrittenRows_.size();
    std::vector<UnwrittenRow> rows = std::exchange(unwrittenRows_, {});
    for (std::size_t index = 0; index < segments.size(); ++index)
        rows.push_back({segments[index], firstSequence + static_cast<std::int64_t>(index)});
    if (rows.empty())
        return 0;
    std::vector<TranscriptSegment> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
        records.push_back(row.segment.record(sessionId, row.sequence));
    std::vector<std::optional<TranscriptSegment>> stored(rows.size());
    try {
        auto outcome = segments_.upsertBatch(std::move(records));
        const auto count = std::min(stored.size(), outcome.upserts.size());
        for (std::size_t index = 0; index < count; ++index)
            stored[index] = std::move(outcome.upserts[index]);
    } catch (const std::exception&) {
        // The whole batch failed: every row counts as failed below.
    }
    std::int64_t accepted = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (stored[index]) {
            rowAccepted(rows[index], *stored[index]);
            ++accepted;
        } else {
            rowFailed(std::move(rows[index]), index < retries);
        }
    }
    std::sort(unwrittenRows_.begin(), unwrittenRows_.end(),
              [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    return accepted;
}

void TranscriptionManager::rowAccepted(const UnwrittenRow& row, const TranscriptSegment& stored) {
    consecutivePersistFailures_ = 0;
    if (persistHealthLatched_) {
        persistHealthLatched_ = false;
        if (persistHealth_)
            persistHealth_->yield(TranscriptPersistHealth::recovered);
    }
    ++persistedSegmentCount_;
    const auto& segment = row.segment;
    if (!firstSegmentStartWall_ || *firstSegmentStartWall_ > segment.startWall)
        firstSegmentStartWall_ = segment.startWall;
    if (!lastSegmentEndWall_ || *lastSegmentEndWall_ < segment.endWall)
        lastSegmentEndWall_ = segment.endWall;
    bool pending = false;
    if (segment.speaker == Speaker::system) {
        ++subSpeakerCoverage_.segments;
        if (segment.subSpeakerId)
            ++subSpeakerCoverage_.labeledAtInsert;
        else
            pending = subSpeakerResolver_ != nullptr;
    }
    if (feed_)
        feed_->yield(FeedRow(segment, row.sequence, pending));
    if (!pending)
        return;
    PendingSubSpeakerRow waiting{row.sequence, stored.id, segment.startOffsetMs,
                                 segment.endOffsetMs};
    const auto at = std::upper_bound(
        pendingSubSpeakerRows_.begin(), pendingSubSpeakerRows_.end(), waiting.sequence,
        [](std::int64_t sequence, const auto& other) { return sequence < other.sequence; });
    pendingSubSpeakerRows_.insert(at, std::move(waiting));
}

void TranscriptionManager::rowFailed(UnwrittenRow row, bool isRetry) {
    ++consecutivePersistFailures_;
    if (consecutivePersistFailures_ >= 3 && !persistHealthLatched_) {
        persistHealthLatched_ = true;
        if (persistHealth_)
            persistHealth_->yield(TranscriptPersistHealth::failing);
    }
    // One line per row, not per attempt: a store that stays down must not flood the log.
    if (!isRetry)
        log_.error("segment persist failed seq=" + std::to_string(row.sequence) +
                   " — session marked recoverable");
    if (unwrittenRows_.size() >= maxUnwrittenRows) {
        const auto oldest =
            std::min_element(unwrittenRows_.begin(), unwrittenRows_.end(),
                             [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        log_.error("segment persist gave up seq=" + std::to_string(oldest->sequence) +
                   " — row lost");
        unwrittenRows_.erase(oldest);
        sawRecoverableError_ = true;
    }
    unwrittenRows_.push_back(std::move(row));
}

// Channel events ---------------------------------------------------------------------------------

void TranscriptionManager::startChannel(const ProviderBinding& binding) {
    auto events = binding.provider->start(binding.stream, binding.speaker, currentAnchor_);
    auto errors = binding.provider->errors();
    std::weak_ptr<TranscriptionManager> weak = weak_from_this();
    const Speaker speaker = binding.speaker;
    auto eventTask = Async::spawn(Async::ThreadPool::shared(), [weak, events, speaker]() {
        return consumeEvents(weak, events, speaker);
    });
    auto errorTask = Async::spawn(Async::ThreadPool::shared(), [weak, errors, speaker]() {
        return consumeErrors(weak, errors, speaker);
    });
    channelTasks_.push_back({speaker, std::move(eventTask), std::move(errorTask)});
}

Async::Task<void> TranscriptionManager::consumeEvents(std::weak_ptr<TranscriptionManager> weak,
                                                      Async::Channel<ProviderEvent> events,
                                                      Speaker speaker) {
    while (auto event = co_await events.next()) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        co_await manager->handleEvent(speaker, std::move(*event));
    }
    const bool cancelled = co_await Async::isCancelled();
    auto manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->handleStreamEnded(speaker, cancelled);
}

Async::Task<void> TranscriptionManager::consumeErrors(
    std::weak_ptr<TranscriptionManager> weak, Async::Channel<TranscriptionProviderError> errors,
    Speaker speaker) {
    while (auto error = co_await errors.next()) {
        auto manager = weak.lock();
        if (!manager)
            continue;
        co_await manager->handleProviderError(speaker, *error);
    }
}

Async::Task<void> TranscriptionManager::handleEvent(Speaker speaker, ProviderEvent event) {
    co_await enter();
    if (std::holds_alternative<ProviderEvent::Flushed>(event.payload)) {
        channelFlushed(speaker);
        co_return;
    }
    if (!sessionId_)
        co_return;
    std::vector<TranscribedSegment> released;
    if (auto* segment = std::get_if<TranscribedSegment>(&event.payload))
        released = merger_.ingest(std::move(*segment));
    else if (auto* progress = std::get_if<ProviderEvent::Progress>(&event.payload))
        released = merger_.advance(speaker, progress->wallMs);
    auto kept = reconcileBleed(std::move(released));
    co_await persistReleased(std::move(kept), *sessionId_);
}

Async::Task<void> TranscriptionManager::handleProviderError(Speaker speaker,
                                                            TranscriptionProviderError error) {
    co_await enter();
    sawRecoverableError_ = true;
    const char* name = error == TranscriptionProviderError::modelLoadFailed ? "modelLoadFailed"
                       : error == TranscriptionProviderError::inferenceFailed
                           ? "inferenceFailed"
                           : "streamEndedUnexpectedly";
    log_.warn("provider error on " + speakerText(speaker) + ": " + name +
              " — session recoverable, segments kept");
}

Async::Task<void> TranscriptionManager::handleStreamEnded(Speaker speaker, bool cancelled) {
    co_await enter();
    log_.debug("channel " + speakerText(speaker) + " segment stream ended");
    if (cancelled)
        co_return;
    co_await finishChannel(speaker);
    channelEnded(speaker);
}

Async::Task<void> TranscriptionManager::finishChannel(Speaker speaker) {
    if (!sessionId_)
        co_return;
    auto kept = reconcileBleed(merger_.retire(speaker));
    co_await persistReleased(std::move(kept), *sessionId_);
}

// Flush barrier ----------------------------------------------------------------------------------

void TranscriptionManager::channelFlushed(Speaker speaker) {
    flushBarrier_.outstanding.erase(speaker);
    settleFlushIfDone();
}

void TranscriptionManager::channelEnded(Speaker speaker) {
    flushBarrier_.liveChannels.erase(speaker);
    flushBarrier_.outstanding.erase(speaker);
    settleFlushIfDone();
}

void TranscriptionManager::settleFlushIfDone() {
    if (!flushBarrier_.outstanding.empty())
        return;
    if (flushTimer_) {
        flushTimer_->cancel();
        flushTimer_.reset();
    }
    auto waiters = std::exchange(flushBarrier_.waiters, {});
    for (auto& waiter : waiters)
        waiter.resume();
}

Async::Task<void> TranscriptionManager::expireFlush(std::weak_ptr<TranscriptionManager> weak,
                                                    Async::Clock& clock,
                                                    Async::Clock::Instant deadline,
                                                    std::uint64_t generation) {
    try {
        co_await Async::sleepUntil(clock, deadline);
    } catch (const Async::CancellationError&) {
        co_return;
    }
    auto manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->flushTimedOut(generation);
}

Async::Task<void> TranscriptionManager::flushTimedOut(std::uint64_t generation) {
    co_await enter();
    if (generation != flushGeneration_ || flushBarrier_.outstanding.empty())
        co_return;
    // A provider that never answers must not hold the pipeline: its channel is named and the
    // flush settles without it.
    for (Speaker speaker : flushBarrier_.outstanding)
        log_.warn("transcript flush: channel " + speakerText(speaker) +
                  " did not answer within the bound");
    flushBarrier_.outstanding.clear();
    settleFlushIfDone();
}

Async::Task<void> TranscriptionManager::flushPending() {
    co_await enter();
    if (!sessionId_)
        co_return;
    auto wait = [this](Async::Continuation<void> waiter) {
        flushBarrier_.waiters.push_back(std::move(waiter));
    };
    if (!flushBarrier_.outstanding.empty()) {
        co_await Async::withContinuation<void>(wait);
        log_.info("transcript flush settled segments=" + std::to_string(persistedSegmentCount_));
        co_return;
    }
    flushBarrier_.outstanding = flushBarrier_.liveChannels;
    if (flushBarrier_.outstanding.empty())
        co_return;
    log_.info("transcript flush requested channels=" + std::to_string(activeProviders_.size()));
    const auto generation = ++flushGeneration_;
    const auto deadline = clock_.now() + providerWaitBound_;
    std::weak_ptr<TranscriptionManager> weak = weak_from_this();
    Async::Clock* clock = &clock_;
    flushTimer_ = Async::spawn(Async::ThreadPool::shared(), [weak, clock, deadline, generation]() {
        return expireFlush(weak, *clock, deadline, generation);
    });
    // The providers answer on their event streams; a flush() call that hangs must not hold us,
    // so the calls run on their own and only the answers are waited for.
    auto providers = activeProviders_;
    Async::spawn(Async::ThreadPool::shared(), [providers]() -> Async::Task<void> {
        for (const auto& provider : providers) {
            try {
                co_await provider->flush();
            } catch (...) {
            }
        }
    });
    co_await Async::withContinuation<void>(wait);
    log_.info("transcript flush settled segments=" + std::to_string(persistedSegmentCount_));
}

Async::Task<std::size_t> TranscriptionManager::waitingFlushCount() {
    co_await enter();
    co_return flushBarrier_.waiters.size();
}

// Sub-speaker enrichment -------------------------------------------------------------------------

Async::Task<void> TranscriptionManager::enrichSubSpeakers(std::int64_t throughMs) {
    co_await enter();
    if (!sessionId_ || !subSpeakerResolver_ || pendingSubSpeakerRows_.empty())
        co_return;
    const TranscriptionId sessionId = *sessionId_;
    const auto epoch = sessionEpoch_;
    auto resolver = subSpeakerResolver_;
    const bool finalPass = throughMs == std::numeric_limits<std::int64_t>::max();
    auto taken = std::exchange(pendingSubSpeakerRows_, {});

    std::vector<PendingSubSpeakerRow> resolvedRows;
    std::vector<std::string> resolvedLabels;
    std::vector<PendingSubSpeakerRow> stillPending;
    std::vector<PendingSubSpeakerRow> settled;
    for (auto& row : taken) {
        auto label = co_await resolver->resolve(row.startMs, row.endMs);
        if (label) {
            resolvedRows.push_back(row);
            resolvedLabels.push_back(std::move(*label));
        } else if (throughMs < row.endMs) {
            stillPending.push_back(row);
        } else {
            settled.push_back(row);
        }
    }

    std::set<std::string> updated;
    if (!resolvedRows.empty()) {
        std::vector<std::pair<std::string, std::string>> assignments;
        for (std::size_t index = 0; index < resolvedRows.size(); ++index)
            assignments.emplace_back(resolvedRows[index].segmentId, resolvedLabels[index]);
        try {
            for (auto& id : segments_.enrichSubSpeakers(sessionId.rawValue, assignments))
                updated.insert(std::move(id));
        } catch (const std::exception&) {
            log_.error(
                "sub-speaker enrichment write failed rows=" + std::to_string(assignments.size()) +
                " — retrying at the next coverage advance");
        }
    }
    for (const auto& row : resolvedRows) {
        if (updated.contains(row.segmentId))
            continue;
        (finalPass ? settled : stillPending).push_back(row);
    }

    // The session this pass began with has ended while it waited: its labels are written, but
    // its leftovers and updates belong to no running session.
    if (epoch != sessionEpoch_ || !sessionId_)
        co_return;

    if (subSpeakerUpdates_) {
        for (std::size_t index = 0; index < resolvedRows.size(); ++index) {
            if (updated.contains(resolvedRows[index].segmentId))
                subSpeakerUpdates_->yield(
                    {resolvedRows[index].sequence,
                     SubSpeakerUpdate::Outcome::resolved(resolvedLabels[index])});
        }
        for (const auto& row : settled)
            subSpeakerUpdates_->yield({row.sequence, SubSpeakerUpdate::Outcome::unresolved()});
    }
    std::int64_t labeled = 0;
    for (const auto& row : resolvedRows)
        labeled += updated.contains(row.segmentId) ? 1 : 0;
    subSpeakerCoverage_.labeledLate += labeled;
    subSpeakerCoverage_.settledGeneric += static_cast<std::int64_t>(settled.size());

    for (auto& row : stillPending)
        pendingSubSpeakerRows_.push_back(std::move(row));
    std::sort(pendingSubSpeakerRows_.begin(), pendingSubSpeakerRows_.end(),
              [](const auto& a, const auto& b) { return a.sequence < b.sequence; });

    if (labeled > 0 || !settled.empty())
        log_.debug("sub-speaker enrichment throughMs=" + std::to_string(throughMs) + " resolved=" +
                   std::to_string(labeled) + " settledGeneric=" + std::to_string(settled.size()) +
                   " pending=" + std::to_string(pendingSubSpeakerRows_.size()));
}

Async::Task<void> TranscriptionManager::finishSubSpeakerEnrichment() {
    co_await enter();
    co_await enrichSubSpeakers(std::numeric_limits<std::int64_t>::max());
    if (!sessionId_)
        co_return;
    if (!subSpeakerResolver_ && subSpeakerCoverage_.segments < 1)
        co_return;
    if (auto resolver = subSpeakerResolver_) {
        const auto reach = co_await resolver->coverageReach();
        subSpeakerCoverage_.windows = reach.windows;
        subSpeakerCoverage_.turns = reach.turns;
    }
    log_.info(SubSpeakerCoverageLog::line(subSpeakerCoverage_));
}

// Reset and teardown -----------------------------------------------------------------------------

void TranscriptionManager::resetSessionState() {
    merger_ = SegmentMerger();
    bleedReconciler_ = BleedReconciler(BleedReconcilerConfig(crossChannelSkewMs_));
    nextSequence_ = 0;
    persistedSegmentCount_ = 0;
    consecutivePersistFailures_ = 0;
    subSpeakerCoverage_ = {};
    channelTasks_.clear();
    activeProviders_.clear();
    firstSegmentStartWall_.reset();
    lastSegmentEndWall_.reset();
    startedAtMs_.reset();
    sawRecoverableError_ = false;
    persistHealthLatched_ = false;
    drainDeadlineBreached_ = false;
    unwrittenRows_.clear();
}

void TranscriptionManager::teardownSession() {
    for (const auto& channel : channelTasks_) {
        channel.events.cancel();
        channel.errors.cancel();
    }
    channelTasks_.clear();
    activeProviders_.clear();
    if (feed_)
        feed_->finish();
    feed_.reset();
    if (bleedDrops_)
        bleedDrops_->finish();
    bleedDrops_.reset();
    if (persistHealth_)
        persistHealth_->finish();
    persistHealth_.reset();
    pendingSubSpeakerRows_.clear();
    if (subSpeakerUpdates_)
        subSpeakerUpdates_->finish();
    subSpeakerUpdates_.reset();
    subSpeakerResolver_.reset();
    flushBarrier_.liveChannels.clear();
    flushBarrier_.outstanding.clear();
    settleFlushIfDone();
    sessionId_.reset();
    sessionClosing_ = false;
}

}  // namespace TembraCore
