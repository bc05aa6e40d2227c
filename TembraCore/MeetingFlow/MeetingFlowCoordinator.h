#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"

namespace TembraCore {

// Runs one meeting recording at a time, from the request to the finished transcript and summary,
// reaching everything through the ports of its dependencies. Lives on the main actor: every
// operation is awaited there, and may interleave with the others at each wait on a port. Build it
// with std::make_shared: its background jobs hold it weakly.
class MeetingFlowCoordinator : public std::enable_shared_from_this<MeetingFlowCoordinator> {
  public:
    using ConsentPromptPresenter = std::function<Async::Task<bool>(ConsentAskContext)>;
    using ObserverToken = std::uint64_t;

    explicit MeetingFlowCoordinator(MeetingFlowDependencies deps);

    const MeetingFlowState& flowState() const { return flowState_; }
    const std::optional<MeetingSession>& activeSession() const { return activeSession_; }
    std::optional<PauseReason> pauseReason() const { return pauseReason_; }
    HandoffStage handoffStage() const { return handoffStage_; }
    void setHandoffStage(HandoffStage stage);
    std::int64_t pendingActionItemCount() const { return pendingActionItemCount_; }
    void setPendingActionItemCount(std::int64_t count);
    std::int64_t illegalTransitionCount() const { return illegalTransitionCount_; }
    const std::optional<TranscriptionId>& resumedSummarySession() const {
        return resumedSummarySession_;
    }
    const std::optional<Async::TaskHandle<void>>& pendingRecoveryResolution() const {
        return pendingRecoveryResolution_;
    }
    void setConsentPromptPresenter(ConsentPromptPresenter presenter);
    BackgroundCapturePosture backgroundCapturePosture() const {
        return deps_.backgroundCapturePosture;
    }
    MeetingFlowStatus status() const;
    // While paused for a reason other than the user's and the scene is in the background.
    bool isPausedBySystemInBackground() const;

    // Called on the main actor after any observable field changed value.
    ObserverToken addObserver(std::function<void()> observer);
    void removeObserver(ObserverToken token);

    // Start; the outcome shows in the state. Never throws.
    Async::Task<void> startMeeting(MeetingOrigin origin);
    Async::Task<ConsentDecision> previewConsent(CalendarEventRef ref);
    Async::Task<void> dismissConsentDenied();

    // Recording control.
    Async::Task<void> pauseMeeting(PauseReason reason);
    Async::Task<void> resumeMeeting();
    Async::Task<void> pauseAfterFlush(PauseReason reason);
    Async::Task<void> resumeInterruptedRecordingIfNeeded();

    // Stop and summary hand-off.
    Async::Task<void> stopMeeting();
    Async::Task<void> retrySummary();
    Async::Task<void> finishWithoutSummary();
    Async::Task<void> resumeCutOffSummaryIfNeeded();

    // Crash recovery and teardown.
    Async::Task<void> checkRecovery();
    Async::Task<void> retryInterruptedSummary(RecoveryAction action);
    Async::Task<void> finalizeInterruptedTranscript(RecoveryAction action);
    Async::Task<void> tearDownForSignOut();
    Async::Task<void> tearDownForTermination();
    Async::Task<void> tearDown(TeardownReason reason);

  private:
    // One start in flight; a stop or teardown during `validating` cancels it.
    struct StartToken {
        bool cancelled = false;
    };

    void transition(MeetingFlowState next);
    void reportLiveness(const MeetingFlowState& from, const MeetingFlowState& to);
    void notifyObservers();
    std::int64_t nowMs() const;
    MidFlowMarker marker(const MeetingSession& session, MidFlowMarker::Phase phase) const;
    MeetingSession substituteSession(const RecoveryAction& action) const;

    Async::Task<void> runStart(MeetingOrigin origin, std::shared_ptr<StartToken> token);
    // Ends a start that was cancelled while it waited; `began` is the session it had opened.
    Async::Task<void> abandonStart(std::optional<TranscriptionId> began);
    Async::Task<ResolvedMeetingEvent> resolveEvent(const MeetingOrigin& origin);
    Async::Task<void> awaitMicrophoneAuthorization();
    Async::Task<void> autoResolveCrashedSession(TranscriptionId transcriptionId);
    void observeCaptureInterruptions();
    void observeSystemPauseSignals();
    Async::Task<void> handleCaptureInterruption(CaptureInterruptionEvent event);
    Async::Task<void> handleSystemPauseSignal(SystemPauseSignal signal);

    Async::Task<void> runStopSequence(MeetingSession session);
    Async::Task<void> summarize(MeetingSession session);
    Async::Task<void> applySummaryOutcome(SummaryOutcome outcome, MeetingSession session);
    Async::Task<void> completeWithSummary(TranscriptionId transcriptionId);
    Async::Task<void> completeWithoutSummary(MeetingSession session);
    // Lets go of the flow after capture ended: the recording and its marker are kept.
    Async::Task<void> releaseFinishedCapture(TeardownReason reason);

    MeetingFlowDependencies deps_;
    TembraLogger log_;
    MeetingFlowState flowState_;
    HandoffStage handoffStage_ = HandoffStage::live;
    std::int64_t pendingActionItemCount_ = 0;
    std::int64_t illegalTransitionCount_ = 0;
    std::optional<MeetingSession> activeSession_;
    std::optional<Async::TaskHandle<void>> pendingRecoveryResolution_;
    std::optional<TranscriptionId> resumedSummarySession_;
    std::optional<PauseReason> pauseReason_;
    ConsentPromptPresenter consentPromptPresenter_;

    std::shared_ptr<StartToken> startToken_;
    // The recording whose stop has been claimed: a second stop neither runs again nor pays for a
    // second summary.
    std::optional<TranscriptionId> stopClaimedFor_;
    // Set by a teardown that arrives after capture ended; the stop sequence then lets go at its
    // next step, leaving the recording and its marker for recovery.
    bool released_ = false;

    std::vector<std::pair<ObserverToken, std::function<void()>>> observers_;
    ObserverToken lastObserverToken_ = 0;
};

}  // namespace TembraCore
