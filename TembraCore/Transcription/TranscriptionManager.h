#pragma once

// Runs one live transcription session at a time: one provider per capture channel, the channels'
// final segments merged in wall-clock order, microphone bleed dropped, rows numbered, labelled by
// the diarization side, written to the account's segment store and fed to the live view. It also
// opens and closes the session's recording row and repairs nothing silently: every row that could
// not be written is retried, and a recording is never closed "completed" with rows missing.
//
// An actor: every member runs on its own serial executor. Create it with std::make_shared (the
// channels' consumer tasks hold it weakly). The repositories and the clock must outlive it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Transcription/BleedReconciler.h"
#include "TembraCore/Transcription/SegmentMerger.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

// Flush bookkeeping of the running session.
struct ChannelFlushBarrier {
    std::set<Speaker> liveChannels;  // event stream still open
    std::set<Speaker> outstanding;   // asked to flush, neither answered nor ended
    std::vector<Async::Continuation<void>> waiters;
};

// startSession while a session runs: refused, the running session is left as it is.
class TranscriptionSessionActiveError : public std::logic_error {
  public:
    TranscriptionSessionActiveError() : std::logic_error("a transcription session is running") {}
};

class TranscriptionManager final : public Async::Actor,
                                   public std::enable_shared_from_this<TranscriptionManager> {
  public:
    using Duration = Async::Clock::Duration;

    // Rows written per batch at the stop drain.
    static constexpr std::size_t drainChunkSize = 50;
    // Rows kept for a retry after their write failed; past this the oldest is given up (and the
    // recording ends "recoverable_error").
    static constexpr std::size_t maxUnwrittenRows = 2048;
    static constexpr Duration defaultProviderWaitBound = std::chrono::seconds(10);

    // `now` gives wall-clock milliseconds since 1970. Deadlines run on `clock`:
    // `drainDeadline` bounds writing the drained rows, `cancelDeadline` waiting for providers at a
    // cancel, `providerWaitBound` waiting for providers and channels at a stop, detach or flush.
    TranscriptionManager(TranscriptionRepository& transcriptions,
                         TranscriptSegmentPersisting& segments, std::int64_t crossChannelSkewMs,
                         Duration drainDeadline, Duration cancelDeadline,
                         bool bleedReconciliationEnabled, std::function<std::int64_t()> now,
                         Async::Clock& clock = Async::ContinuousClock::shared(),
                         Duration providerWaitBound = defaultProviderWaitBound);

    // The output streams of the current session: the same stream on every call until teardown
    // ends it; a reader asks again for the next session.
    Async::Task<Async::Channel<FeedRow>> feedStream();
    Async::Task<Async::Channel<BleedDrop>> bleedDropStream();
    Async::Task<Async::Channel<TranscriptPersistHealth>> persistHealthStream();
    Async::Task<Async::Channel<SubSpeakerUpdate>> subSpeakerUpdateStream();

    // Channels started afterwards get the new anchor.
    Async::Task<void> updateAnchor(SyncAnchor anchor);
    // None turns labelling off.
    Async::Task<void> setSubSpeakerResolver(std::shared_ptr<SubSpeakerResolving> resolver);

    // Writes the recording row ("recording") and starts one provider per binding (at most one per
    // channel). Throws TranscriptionSessionActiveError while a session runs, and the store's
    // error when the row cannot be written (nothing is started then).
    Async::Task<TranscriptionId> startSession(RecordingContext context, std::string modelId,
                                              CaptureMode captureMode,
                                              std::vector<ProviderBinding> bindings);
    // Stops capture, drains, writes "completed" or "recoverable_error" with the end time and
    // duration and ends the session. Nothing when no session runs.
    Async::Task<std::optional<TranscriptionId>> stopSession();
    // Drains and ends the session, leaving the row "recording" for the next launch's sweep.
    Async::Task<void> detachSession();
    // Throws the buffered segments away and tombstones the recording with its segments.
    Async::Task<void> cancelSession();
    // Marks a finished recording as kept without a summary; a "completed" one is left alone.
    Async::Task<void> finalizeTranscriptOnly(TranscriptionId id);

    // Makes every live channel emit what it holds and waits until each has answered or ended, at
    // most `providerWaitBound`; a flush already in progress is joined.
    Async::Task<void> flushPending();
    // Callers of flushPending() waiting for the flush in progress.
    Async::Task<std::size_t> waitingFlushCount();

    // Labels pending system rows now that diarization has covered the recording up to
    // `throughMs` (offset from the session anchor).
    Async::Task<void> enrichSubSpeakers(std::int64_t throughMs);
    // The final pass: every row still unlabelled is settled; logs the coverage line.
    Async::Task<void> finishSubSpeakerEnrichment();

  private:
    struct ChannelTasks {
        Speaker speaker = Speaker::mic;
        Async::TaskHandle<void> events;
        Async::TaskHandle<void> errors;
    };
    // A row whose write failed, kept with its number for the next batch.
    struct UnwrittenRow {
        TranscribedSegment segment;
        std::int64_t sequence = 0;
    };
    struct DrainOutcome {
        std::int64_t persisted = 0;
        std::int64_t writtenLate = 0;  // rows written after the drain deadline had passed
    };

    static Async::Task<void> consumeEvents(std::weak_ptr<TranscriptionManager> weak,
                                           Async::Channel<ProviderEvent> events, Speaker speaker);
    static Async::Task<void> consumeErrors(std::weak_ptr<TranscriptionManager> weak,
                                           Async::Channel<TranscriptionProviderError> errors,
                                           Speaker speaker);
    static Async::Task<void> expireFlush(std::weak_ptr<TranscriptionManager> weak,
                                         Async::Clock& clock, Async::Clock::Instant deadline,
                                         std::uint64_t generation);

    Async::Task<void> handleEvent(Speaker speaker, ProviderEvent event);
    Async::Task<void> handleProviderError(Speaker speaker, TranscriptionProviderError error);
    Async::Task<void> handleStreamEnded(Speaker speaker, bool cancelled);
    Async::Task<void> flushTimedOut(std::uint64_t generation);

    void startChannel(const ProviderBinding& binding);
    Async::Task<void> finishChannel(Speaker speaker);
    void channelFlushed(Speaker speaker);
    void channelEnded(Speaker speaker);
    void settleFlushIfDone();

    std::vector<TranscribedSegment> reconcileBleed(std::vector<TranscribedSegment> segments);
    Async::Task<void> persistReleased(std::vector<TranscribedSegment> segments,
                                      TranscriptionId sessionId);
    Async::Task<std::vector<TranscribedSegment>> labelSystemRows(
        std::vector<TranscribedSegment> segments);
    std::int64_t persistSegments(const std::vector<TranscribedSegment>& segments,
                                 const TranscriptionId& sessionId, std::int64_t firstSequence);
    void rowAccepted(const UnwrittenRow& row, const TranscriptSegment& stored);
    void rowFailed(UnwrittenRow row, bool isRetry);

    Async::Task<bool> stopProvidersWithin(Duration bound, bool cancelChannelsFirst);
    Async::Task<void> drainSession();
    Async::Task<DrainOutcome> persistDrained(std::vector<TranscribedSegment> kept,
                                             TranscriptionId sessionId);
    void finalizeStoppedRow(const TranscriptionId& id, TranscriptionState state, std::int64_t endMs,
                            std::int64_t durationSeconds);
    void discardRecording(const TranscriptionId& id);

    void resetSessionState();
    void teardownSession();

    TembraLogger log_{"transcription"};
    TranscriptionRepository& transcriptions_;
    TranscriptSegmentPersisting& segments_;
    std::function<std::int64_t()> now_;
    Async::Clock& clock_;

    std::optional<TranscriptionId> sessionId_;
    // Raised at every start: work that suspended across a session's end notices it is stale.
    std::uint64_t sessionEpoch_ = 0;
    bool sessionClosing_ = false;  // a stop, detach or cancel is under way
    std::int64_t crossChannelSkewMs_;
    SegmentMerger merger_;
    BleedReconciler bleedReconciler_;
    bool bleedReconciliationEnabled_;
    std::int64_t nextSequence_ = 0;
    std::vector<ChannelTasks> channelTasks_;
    std::vector<std::shared_ptr<TranscriptionProvider>> activeProviders_;
    std::optional<std::int64_t> firstSegmentStartWall_;  // wall-clock ms
    std::optional<std::int64_t> lastSegmentEndWall_;     // wall-clock ms
    std::int64_t persistedSegmentCount_ = 0;
    bool sawRecoverableError_ = false;         // a provider error, a late channel or a row given up
    std::optional<std::int64_t> startedAtMs_;  // wall-clock ms
    bool drainDeadlineBreached_ = false;
    ChannelFlushBarrier flushBarrier_;
    std::uint64_t flushGeneration_ = 0;
    std::optional<Async::TaskHandle<void>> flushTimer_;
    std::int64_t consecutivePersistFailures_ = 0;
    bool persistHealthLatched_ = false;
    std::vector<UnwrittenRow> unwrittenRows_;  // ascending by sequence, at most maxUnwrittenRows
    Duration drainDeadline_;
    Duration cancelDeadline_;
    Duration providerWaitBound_;
    std::optional<Async::Channel<FeedRow>> feed_;
    std::optional<Async::Channel<BleedDrop>> bleedDrops_;
    std::optional<Async::Channel<TranscriptPersistHealth>> persistHealth_;
    std::optional<Async::Channel<SubSpeakerUpdate>> subSpeakerUpdates_;
    SyncAnchor currentAnchor_;
    std::shared_ptr<SubSpeakerResolving> subSpeakerResolver_;
    std::vector<PendingSubSpeakerRow> pendingSubSpeakerRows_;  // ascending by sequence
    SubSpeakerCoverageLog::Counts subSpeakerCoverage_;
};

}  // namespace TembraCore
