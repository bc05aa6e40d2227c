#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"

#include <algorithm>
#include <cstdio>

#include "TembraCore/Audio/CaptureInterruptionPolicy.h"
#include "TembraCore/Concurrency/TimeLimited.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/MeetingFlow/SystemPauseRules.h"

namespace TembraCore {

namespace meeting_flow_coordinator_detail {

std::string prefix8(const std::string& id) {
    return id.substr(0, 8);
}

// A duration as the flow's log lines write it: "10.0 seconds", "2.5 seconds".
std::string durationText(Async::Clock::Duration duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f seconds", seconds);
    return buffer;
}

template <class T>
bool assign(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

}  // namespace meeting_flow_coordinator_detail

MeetingFlowCoordinator::MeetingFlowCoordinator(MeetingFlowDependencies deps)
    : deps_(std::move(deps)), log_("meeting") {}

// MARK: observable fields

void MeetingFlowCoordinator::setHandoffStage(HandoffStage stage) {
    if (meeting_flow_coordinator_detail::assign(handoffStage_, stage))
        notifyObservers();
}

void MeetingFlowCoordinator::setPendingActionItemCount(std::int64_t count) {
    if (meeting_flow_coordinator_detail::assign(pendingActionItemCount_, count))
        notifyObservers();
}

void MeetingFlowCoordinator::setConsentPromptPresenter(ConsentPromptPresenter presenter) {
    consentPromptPresenter_ = std::move(presenter);
    notifyObservers();
}

MeetingFlowCoordinator::ObserverToken MeetingFlowCoordinator::addObserver(
    std::function<void()> observer) {
    observers_.emplace_back(++lastObserverToken_, std::move(observer));
    return lastObserverToken_;
}

void MeetingFlowCoordinator::removeObserver(ObserverToken token) {
    std::erase_if(observers_, [&](const auto& entry) { return entry.first == token; });
}

void MeetingFlowCoordinator::notifyObservers() {
    // A copy, so an observer may add or remove observers from inside its call.
    const auto observers = observers_;
    for (const auto& entry : observers)
        entry.second();
}

std::int64_t MeetingFlowCoordinator::nowMs() const {
    return deps_.nowMs();
}

MeetingFlowStatus MeetingFlowCoordinator::status() const {
    MeetingFlowStatus status;
    status.isRecording = flowState_.is(MeetingFlowState::Kind::recording) ||
                         flowState_.is(MeetingFlowState::Kind::paused);
    status.isPaused = flowState_.is(MeetingFlowState::Kind::paused);
    status.pauseReason = pauseReason_;
    status.phase = phaseOf(flowState_);
    if (status.isRecording && activeSession_) {
        const std::int64_t elapsedMs =
            std::max<std::int64_t>(0, nowMs() - activeSession_->startedAtMs);
        status.elapsedSeconds = static_cast<double>(elapsedMs) / 1000.0;
    }
    if (activeSession_) {
        status.currentTitle = activeSession_->title;
        status.captureMode = activeSession_->captureMode;
    }
    status.pendingActionItemCount = pendingActionItemCount_;
    return status;
}

bool MeetingFlowCoordinator::isPausedBySystemInBackground() const {
    if (!flowState_.is(MeetingFlowState::Kind::paused))
        return false;
    const bool background = deps_.sceneActivity && deps_.sceneActivity->isSceneBackground();
    return RecordingPausedNotice::shouldPost(pauseReason_, background);
}

// MARK: transitions

void MeetingFlowCoordinator::transition(MeetingFlowState next) {
    const MeetingFlowState old = flowState_;
    if (!TransitionValidator::isLegal(old, next)) {
        ++illegalTransitionCount_;
        log_.error("illegal transition " + old.logLabel() + " → " + next.logLabel() +
                   " [count=" + std::to_string(illegalTransitionCount_) + "]");
        const MeetingFlowState forced = MeetingFlowState::inconsistent();
        log_.error("recovering illegal edge → " + forced.logLabel());
        flowState_ = forced;
        reportLiveness(old, flowState_);
        notifyObservers();
        return;
    }
    log_.info("flow " + old.logLabel() + " → " + next.logLabel());
    switch (next.kind()) {
        case MeetingFlowState::Kind::recording:
        case MeetingFlowState::Kind::paused:
        case MeetingFlowState::Kind::stopping:
        case MeetingFlowState::Kind::summarizing:
            activeSession_ = next.session();
            break;
        case MeetingFlowState::Kind::completed:
        case MeetingFlowState::Kind::consentDenied:
        case MeetingFlowState::Kind::idle:
            activeSession_.reset();
            break;
        default:
            break;
    }
    flowState_ = std::move(next);
    if (!flowState_.is(MeetingFlowState::Kind::paused))
        pauseReason_.reset();
    reportLiveness(old, flowState_);
    notifyObservers();
}

void MeetingFlowCoordinator::reportLiveness(const MeetingFlowState& from,
                                            const MeetingFlowState& to) {
    if (deps_.backgroundCapturePosture != BackgroundCapturePosture::continues ||
        !deps_.recordingLiveness)
        return;
    const bool wasLive = from.is(MeetingFlowState::Kind::recording);
    const bool isLive = to.is(MeetingFlowState::Kind::recording);
    if (isLive && !wasLive)
        deps_.recordingLiveness->recordingDidBecomeLive();
    if (wasLive && !isLive)
        deps_.recordingLiveness->recordingDidEnd();
}

MidFlowMarker MeetingFlowCoordinator::marker(const MeetingSession& session,
                                             MidFlowMarker::Phase phase) const {
    return MidFlowMarker{session.transcriptionId.rawValue, session.title, phase, deps_.deviceId};
}

// MARK: consent preview

Async::Task<ConsentDecision> MeetingFlowCoordinator::previewConsent(CalendarEventRef ref) {
    std::optional<ResolvedMeetingEvent> event;
    try {
        event = co_await deps_.resolver->resolve(std::move(ref));
    } catch (...) {
    }
    if (!event) {
        log_.info("consent preview: event did not resolve → ask");
        co_return ConsentDecision::ask(ConsentAskContext{"", 0, 0, ConsentPromptTiming::unknown()});
    }
    std::vector<PersonRef> attendees = event->personRefs();
    co_return co_await deps_.consent->preview(event->id, std::move(attendees));
}

Async::Task<void> MeetingFlowCoordinator::dismissConsentDenied() {
    if (flowState_.is(MeetingFlowState::Kind::consentDenied))
        transition(MeetingFlowState::idle());
    co_return;
}

// MARK: start

Async::Task<void> MeetingFlowCoordinator::startMeeting(MeetingOrigin origin) {
    if (deps_.recordStartSuppression) {
        const std::set<std::string> reasons = deps_.recordStartSuppression->reasons();
        if (!reasons.empty()) {
            std::string joined;
            for (const std::string& reason : reasons)
                joined += (joined.empty() ? "" : ",") + reason;
            log_.info("startMeeting suppressed reasons=" + joined);
            co_return;
        }
    }
    if (flowState_.isInFlight()) {
        log_.info("startMeeting ignored — already in flight (" + flowState_.logLabel() + ")");
        co_return;
    }
    auto token = std::make_shared<StartToken>();
    startToken_ = token;
    co_await runStart(std::move(origin), token);
    if (startToken_ == token)
        startToken_.reset();
}

Async::Task<void> MeetingFlowCoordinator::runStart(MeetingOrigin origin,
                                                   std::shared_ptr<StartToken> token) {
    // Settle the previous outcome, keeping a pending recovery prompt's recording.
    std::optional<RecoveryAction> recovery = flowState_.recoveryAction();
    if (!flowState_.is(MeetingFlowState::Kind::idle))
        transition(MeetingFlowState::idle());

    // The warm-up runs on its own; the start neither waits for it nor keeps it.
    auto session = deps_.session;
    Async::spawn(Async::MainActor::executor(),
                 [session]() -> Async::Task<void> { co_await session->warmUpModel(); });

    transition(MeetingFlowState::validating());
    if (recovery)
        co_await autoResolveCrashedSession(recovery->transcriptionId);
    co_await awaitMicrophoneAuthorization();
    if (token->cancelled) {
        co_await abandonStart(std::nullopt);
        co_return;
    }

    std::optional<ResolvedMeetingEvent> event;
    std::exception_ptr failure;
    try {
        event = co_await resolveEvent(origin);
    } catch (...) {
        failure = std::current_exception();
    }
    if (token->cancelled) {
        co_await abandonStart(std::nullopt);
        co_return;
    }

    std::optional<PreflightResult> preflight;
    if (event) {
        preflight = co_await deps_.preflight->assemble(*event);
        if (token->cancelled) {
            co_await abandonStart(std::nullopt);
            co_return;
        }
        log_.info("startMeeting: event=" + meeting_flow_coordinator_detail::prefix8(event->id) +
                  " blocking=" + std::to_string(preflight->blockingFailures.size()) +
                  " mode=" + std::string(rawValue(preflight->captureMode)));
        if (!preflight->blockingFailures.empty()) {
            transition(MeetingFlowState::preflightFailed(*preflight));
            co_return;
        }
        if (std::holds_alternative<MeetingOrigin::CalendarEvent>(origin.value)) {
            std::vector<PersonRef> attendees = event->personRefs();
            const ConsentDecision decision =
                co_await deps_.consent->decide(event->id, std::move(attendees));
            if (token->cancelled) {
                co_await abandonStart(std::nullopt);
                co_return;
            }
            if (const auto* deny = std::get_if<ConsentDecision::Deny>(&decision.value)) {
                transition(MeetingFlowState::consentDenied(deny->reason));
                co_return;
            }
            if (const auto* ask = std::get_if<ConsentDecision::Ask>(&decision.value)) {
                if (!consentPromptPresenter_) {
                    log_.error(
                        "consent ask with NO presenter installed — denying; the start ran with no "
                        "mounted host");
                    transition(MeetingFlowState::consentDenied(ConsentDenyReason::userDeclined));
                    co_return;
                }
                const ConsentAskContext context = ConsentAskContext::fromEvent(
                    *event, nowMs(), ask->context.attendeesWithNeverRule,
                    ask->context.totalAttendees);
                ConsentPromptPresenter presenter = consentPromptPresenter_;
                const bool accepted = co_await presenter(context);
                if (token->cancelled) {
                    co_await abandonStart(std::nullopt);
                    co_return;
                }
                if (!accepted) {
                    transition(MeetingFlowState::consentDenied(ConsentDenyReason::userDeclined));
                    co_return;
                }
            }
        }
        try {
            RecordingContext context = event->recordingContext();
            const std::optional<CaptureDegradation> degradation = preflight->baselineDegradation();
            const TranscriptionId began = co_await deps_.session->beginSession(
                std::move(context), preflight->captureMode, degradation);
            if (token->cancelled) {
                co_await abandonStart(began);
                co_return;
            }
            observeCaptureInterruptions();
            observeSystemPauseSignals();
            co_await deps_.participationRecorder->recordParticipation(*event, began);
            MeetingSession started{
                began,
                event->id,
                event->title,
                preflight->captureMode,
                std::max<std::int64_t>(1, static_cast<std::int64_t>(event->attendees.size())),
                nowMs(),
                origin};
            MidFlowMarker recordingMarker = marker(started, MidFlowMarker::Phase::recording);
            co_await deps_.recovery->save(std::move(recordingMarker));
            if (token->cancelled) {
                co_await abandonStart(began);
                co_return;
            }
            stopClaimedFor_.reset();
            transition(MeetingFlowState::recording(std::move(started)));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }

    log_.error("startMeeting failed — " + diagnosticDescription(failure));
    MeetingFlowError error = MeetingFlowError::sessionCreateFailed;
    try {
        std::rethrow_exception(failure);
    } catch (const MeetingSessionStartError& startError) {
        if (startError.kind() == MeetingSessionStartError::Kind::captureFailed)
            error = MeetingFlowError::captureFailed;
    } catch (...) {
    }
    transition(MeetingFlowState::error(error));
}

Async::Task<void> MeetingFlowCoordinator::abandonStart(std::optional<TranscriptionId> began) {
    log_.info("startMeeting cancelled while validating");
    if (began) {
        co_await deps_.session->cancelSession();
        co_await deps_.recovery->clear();
    }
    transition(MeetingFlowState::idle());
}

Async::Task<ResolvedMeetingEvent> MeetingFlowCoordinator::resolveEvent(
    const MeetingOrigin& origin) {
    if (const auto* calendar = std::get_if<MeetingOrigin::CalendarEvent>(&origin.value))
        co_return co_await deps_.resolver->resolve(calendar->ref);
    const auto& quick = std::get<MeetingOrigin::QuickRecord>(origin.value);
    co_return co_await deps_.resolver->resolveQuickRecord(quick.title);
}

Async::Task<void> MeetingFlowCoordinator::awaitMicrophoneAuthorization() {
    Async::Clock& clock =
        deps_.micAuthClock ? *deps_.micAuthClock : Async::ContinuousClock::shared();
    auto authorizer = deps_.micAuthorizer;
    auto request = [authorizer]() { return authorizer->requestMicrophoneAccess(); };
    try {
        co_await TimeLimited::run(deps_.micAuthTimeout, clock, std::move(request));
    } catch (const TimeLimited::TimedOut&) {
        log_.info("mic authorization timed out after " +
                  meeting_flow_coordinator_detail::durationText(deps_.micAuthTimeout) +
                  " → proceeding to pre-flight");
    } catch (...) {
        log_.error("mic authorization bounded wait failed unexpectedly → proceeding");
    }
}

Async::Task<void> MeetingFlowCoordinator::autoResolveCrashedSession(
    TranscriptionId transcriptionId) {
    co_await deps_.recovery->clear();
    // The job keeps its own copies of the ports: it may outlive this coordinator.
    auto summary = deps_.summary;
    auto notifier = deps_.notifier;
    auto session = deps_.session;
    TembraLogger log("meeting");
    pendingRecoveryResolution_ = Async::spawn(
        Async::MainActor::executor(),
        [summary, notifier, session, log, transcriptionId]() -> Async::Task<void> {
            log.info("auto-resolving crashed session off a new-record start (implicit retry)");
            const SummaryOutcome outcome = co_await summary->generate(transcriptionId.rawValue);
            if (const auto* done = std::get_if<SummaryOutcome::Completed>(&outcome.value)) {
                notifier->meetingCompleted(TranscriptionId{done->transcriptionId});
                co_return;
            }
            co_await session->finalizeTranscriptOnly(transcriptionId);
        });
    notifyObservers();
}

// MARK: pause and resume

Async::Task<void> MeetingFlowCoordinator::pauseMeeting(PauseReason reason) {
    const auto* recording = std::get_if<MeetingFlowState::Recording>(&flowState_.value);
    if (!recording) {
        log_.info("pauseMeeting ignored — not recording (" + flowState_.logLabel() + ")");
        co_return;
    }
    MeetingSession session = recording->session;
    pauseReason_ = reason;
    log_.info("pause reason=" + std::string(rawValue(reason)));
    transition(MeetingFlowState::paused(std::move(session)));
    co_await deps_.session->setCapturePaused(true);
}

Async::Task<void> MeetingFlowCoordinator::resumeMeeting() {
    const auto* paused = std::get_if<MeetingFlowState::Paused>(&flowState_.value);
    if (!paused) {
        log_.info("resumeMeeting ignored — not paused (" + flowState_.logLabel() + ")");
        co_return;
    }
    MeetingSession session = paused->session;
    co_await deps_.session->setCapturePaused(false);
    // A stop claimed meanwhile wins: the recording must not come back to life under it.
    if (flowState_.is(MeetingFlowState::Kind::paused) && stopClaimedFor_ != session.transcriptionId)
        transition(MeetingFlowState::recording(std::move(session)));
}

Async::Task<void> MeetingFlowCoordinator::pauseAfterFlush(PauseReason reason) {
    if (!flowState_.is(MeetingFlowState::Kind::recording)) {
        log_.info("pauseAfterFlush ignored — not recording (" + flowState_.logLabel() + ")");
        co_return;
    }
    co_await deps_.session->flushPending();
    co_await pauseMeeting(reason);
}

Async::Task<void> MeetingFlowCoordinator::resumeInterruptedRecordingIfNeeded() {
    if (!flowState_.is(MeetingFlowState::Kind::paused) || pauseReason_ != PauseReason::interruption)
        co_return;
    log_.info("resuming the recording an interruption paused (background recording 2.4)");
    co_await resumeMeeting();
}

void MeetingFlowCoordinator::observeCaptureInterruptions() {
    Async::Channel<CaptureInterruptionEvent> stream = deps_.session->interruptions();
    std::weak_ptr<MeetingFlowCoordinator> weak = weak_from_this();
    Async::spawn(Async::MainActor::executor(), [weak, stream]() -> Async::Task<void> {
        while (auto event = co_await stream.next()) {
            auto self = weak.lock();
            if (!self)
                continue;
            co_await self->handleCaptureInterruption(*event);
        }
    });
}

void MeetingFlowCoordinator::observeSystemPauseSignals() {
    Async::Channel<SystemPauseSignal> stream = deps_.session->systemPauseSignals();
    std::weak_ptr<MeetingFlowCoordinator> weak = weak_from_this();
    Async::spawn(Async::MainActor::executor(), [weak, stream]() -> Async::Task<void> {
        while (auto signal = co_await stream.next()) {
            auto self = weak.lock();
            if (!self)
                continue;
            co_await self->handleSystemPauseSignal(*signal);
        }
    });
}

Async::Task<void> MeetingFlowCoordinator::handleCaptureInterruption(
    CaptureInterruptionEvent event) {
    const bool background = deps_.sceneActivity && deps_.sceneActivity->isSceneBackground();
    CaptureInterruptionPolicy::FlowFact fact = CaptureInterruptionPolicy::FlowFact::other();
    if (flowState_.is(MeetingFlowState::Kind::recording))
        fact = CaptureInterruptionPolicy::FlowFact::recording();
    else if (flowState_.is(MeetingFlowState::Kind::paused))
        fact =
            CaptureInterruptionPolicy::FlowFact::paused(pauseReason_.value_or(PauseReason::user));
    const CaptureInterruptionPolicy::Action action =
        CaptureInterruptionPolicy::decide(event, fact, background, false);
    log_.info("capture interruption event=" + event.logDescription() +
              " state=" + flowState_.logLabel() + " background=" + (background ? "true" : "false") +
              " action=" + action.logDescription());
    switch (action.kind) {
        case CaptureInterruptionPolicy::Action::Kind::flushThenPause:
            co_await pauseAfterFlush(PauseReason::interruption);
            break;
        case CaptureInterruptionPolicy::Action::Kind::resume:
            co_await resumeMeeting();
            break;
        case CaptureInterruptionPolicy::Action::Kind::none:
            break;
    }
}

Async::Task<void> MeetingFlowCoordinator::handleSystemPauseSignal(SystemPauseSignal signal) {
    const bool recording = flowState_.is(MeetingFlowState::Kind::recording);
    const std::optional<PauseReason> reason =
        recording
            ? SystemPausePolicy::pauseReason(signal, std::nullopt, deps_.backgroundCapturePosture)
            : std::nullopt;
    log_.info("system pause signal=" + signal.logLabel() + " state=" + flowState_.logLabel() +
              " posture=" + std::string(rawValue(deps_.backgroundCapturePosture)) +
              " pause=" + (reason ? std::string(rawValue(*reason)) : std::string("none")));
    if (!reason)
        co_return;
    if (!flowState_.is(MeetingFlowState::Kind::recording)) {
        log_.info("pauseAfterFlush ignored — not recording (" + flowState_.logLabel() + ")");
        co_return;
    }
    co_await deps_.session->flushPending();
    co_await pauseMeeting(*reason);
}

// MARK: stop and summary

Async::Task<void> MeetingFlowCoordinator::stopMeeting() {
    if (flowState_.is(MeetingFlowState::Kind::validating) && startToken_) {
        // The start has not begun capturing yet: it must never begin now.
        startToken_->cancelled = true;
        co_return;
    }
    if (!(flowState_.is(MeetingFlowState::Kind::recording) ||
          flowState_.is(MeetingFlowState::Kind::paused)) ||
        !activeSession_)
        co_return;
    if (stopClaimedFor_ == activeSession_->transcriptionId)
        co_return;
    MeetingSession session = *activeSession_;
    stopClaimedFor_ = session.transcriptionId;
    if (deps_.backgroundCapturePosture == BackgroundCapturePosture::continues &&
        deps_.backgroundWork) {
        auto self = shared_from_this();
        auto work = [self, session]() { return self->runStopSequence(session); };
        co_await deps_.backgroundWork->perform(BackgroundWorkReason::recordingFinalize,
                                               std::move(work));
        co_return;
    }
    co_await runStopSequence(std::move(session));
}

Async::Task<void> MeetingFlowCoordinator::runStopSequence(MeetingSession session) {
    MidFlowMarker stoppingMarker = marker(session, MidFlowMarker::Phase::stopping);
    co_await deps_.recovery->save(std::move(stoppingMarker));
    if (released_)
        co_return;
    transition(MeetingFlowState::stopping(session));
    co_await deps_.session->stopSession();
    if (released_)
        co_return;
    setHandoffStage(HandoffStage::transitioning);
    co_await summarize(std::move(session));
}

Async::Task<void> MeetingFlowCoordinator::summarize(MeetingSession session) {
    MidFlowMarker summarizingMarker = marker(session, MidFlowMarker::Phase::summarizing);
    co_await deps_.recovery->save(std::move(summarizingMarker));
    if (released_)
        co_return;
    transition(MeetingFlowState::summarizing(session));
    const SummaryOutcome outcome =
        co_await deps_.summary->generate(session.transcriptionId.rawValue);
    if (released_)
        co_return;
    co_await applySummaryOutcome(outcome, std::move(session));
}

Async::Task<void> MeetingFlowCoordinator::applySummaryOutcome(SummaryOutcome outcome,
                                                              MeetingSession session) {
    log_.info(StopStageLog::summaryGateLine(outcome));
    if (const auto* done = std::get_if<SummaryOutcome::Completed>(&outcome.value)) {
        TranscriptionId summarized{done->transcriptionId};
        co_await completeWithSummary(std::move(summarized));
        co_return;
    }
    if (const auto* failed = std::get_if<SummaryOutcome::Failed>(&outcome.value)) {
        if (failed->error.cause == SummaryError::Cause::tooLong) {
            co_await deps_.session->finalizeTranscriptOnly(session.transcriptionId);
            co_await deps_.recovery->clear();
            transition(MeetingFlowState::error(MeetingFlowError::summaryTooLong));
            co_return;
        }
        if (failed->error.isRecoverable) {
            transition(MeetingFlowState::error(MeetingFlowError::summaryFailed));
            co_return;
        }
    }
    co_await completeWithoutSummary(std::move(session));
}

Async::Task<void> MeetingFlowCoordinator::completeWithSummary(TranscriptionId transcriptionId) {
    co_await deps_.recovery->clear();
    transition(MeetingFlowState::completed(transcriptionId));
    setHandoffStage(HandoffStage::summary);
    deps_.notifier->meetingCompleted(transcriptionId);
}

Async::Task<void> MeetingFlowCoordinator::completeWithoutSummary(MeetingSession session) {
    co_await deps_.session->finalizeTranscriptOnly(session.transcriptionId);
    co_await deps_.recovery->clear();
    transition(MeetingFlowState::completed(session.transcriptionId));
    setHandoffStage(HandoffStage::summary);
    deps_.notifier->meetingCompleted(session.transcriptionId);
}

Async::Task<void> MeetingFlowCoordinator::retrySummary() {
    if (!activeSession_) {
        transition(MeetingFlowState::idle());
        co_return;
    }
    co_await summarize(*activeSession_);
}

Async::Task<void> MeetingFlowCoordinator::finishWithoutSummary() {
    if (!activeSession_) {
        transition(MeetingFlowState::idle());
        co_return;
    }
    co_await completeWithoutSummary(*activeSession_);
}

Async::Task<void> MeetingFlowCoordinator::resumeCutOffSummaryIfNeeded() {
    if (deps_.backgroundCapturePosture != BackgroundCapturePosture::continues)
        co_return;
    if (flowState_ != MeetingFlowState::error(MeetingFlowError::summaryFailed) || !activeSession_)
        co_return;
    const TranscriptionId id = activeSession_->transcriptionId;
    if (resumedSummarySession_ == id)
        co_return;
    const std::optional<MidFlowMarker> stored = co_await deps_.recovery->load();
    if (!stored || stored->phase != MidFlowMarker::Phase::summarizing ||
        stored->transcriptionId != id.rawValue)
        co_return;
    // Checked again: the load let other work in, and a second call must not resume twice.
    if (resumedSummarySession_ == id || !activeSession_ || activeSession_->transcriptionId != id)
        co_return;
    resumedSummarySession_ = id;
    notifyObservers();
    log_.info("resuming the summary the background cut off (background recording 1.5)");
    co_await retrySummary();
}

// MARK: recovery and teardown

MeetingSession MeetingFlowCoordinator::substituteSession(const RecoveryAction& action) const {
    return MeetingSession{
        action.transcriptionId,
        "",
        action.title,
        CaptureMode::micOnly,
        1,
        nowMs(),
        MeetingOrigin::quickRecord(
            action.title.empty() ? std::nullopt : std::optional<std::string>(action.title))};
}

Async::Task<void> MeetingFlowCoordinator::checkRecovery() {
    const std::optional<MidFlowMarker> found = co_await deps_.recovery->load();
    if (!found)
        co_return;
    log_.info("recovery marker found phase=" + std::string(rawValue(found->phase)) +
              " → recoveryPrompt");
    transition(MeetingFlowState::recoveryPrompt(
        RecoveryAction{TranscriptionId{found->transcriptionId}, found->eventTitle.value_or("")}));
}

Async::Task<void> MeetingFlowCoordinator::retryInterruptedSummary(RecoveryAction action) {
    activeSession_ = substituteSession(action);
    transition(MeetingFlowState::summarizing(*activeSession_));
    const SummaryOutcome outcome =
        co_await deps_.summary->generate(action.transcriptionId.rawValue);
    if (released_)
        co_return;
    activeSession_ = substituteSession(action);
    co_await applySummaryOutcome(outcome, *activeSession_);
}

Async::Task<void> MeetingFlowCoordinator::finalizeInterruptedTranscript(RecoveryAction action) {
    activeSession_ = substituteSession(action);
    co_await deps_.session->finalizeTranscriptOnly(action.transcriptionId);
    co_await deps_.recovery->clear();
    transition(MeetingFlowState::completed(action.transcriptionId));
}

Async::Task<void> MeetingFlowCoordinator::tearDownForSignOut() {
    if (flowState_.is(MeetingFlowState::Kind::validating) && startToken_) {
        startToken_->cancelled = true;
        co_return;
    }
    if (!activeSession_)
        co_return;
    if (!(flowState_.is(MeetingFlowState::Kind::recording) ||
          flowState_.is(MeetingFlowState::Kind::paused))) {
        co_await releaseFinishedCapture(TeardownReason::signOut);
        co_return;
    }
    co_await deps_.session->cancelSession();
    co_await deps_.recovery->clear();
    transition(MeetingFlowState::idle());
}

Async::Task<void> MeetingFlowCoordinator::tearDownForTermination() {
    if (flowState_.is(MeetingFlowState::Kind::validating) && startToken_) {
        startToken_->cancelled = true;
        co_return;
    }
    if (!activeSession_)
        co_return;
    if (!(flowState_.is(MeetingFlowState::Kind::recording) ||
          flowState_.is(MeetingFlowState::Kind::paused))) {
        co_await releaseFinishedCapture(TeardownReason::terminate);
        co_return;
    }
    co_await deps_.session->detachSession();
    transition(MeetingFlowState::idle());
}

Async::Task<void> MeetingFlowCoordinator::releaseFinishedCapture(TeardownReason reason) {
    const char* name = reason == TeardownReason::signOut ? "signOut" : "terminate";
    log_.info(std::string("teardown ") + name + " after capture ended (" + flowState_.logLabel() +
              ") → keeping the recording for recovery");
    if (flowState_.is(MeetingFlowState::Kind::stopping) ||
        flowState_.is(MeetingFlowState::Kind::summarizing)) {
        // The stop sequence is still waiting on a port; it lets go at its next step.
        released_ = true;
        co_return;
    }
    transition(MeetingFlowState::idle());
}

Async::Task<void> MeetingFlowCoordinator::tearDown(TeardownReason reason) {
    if (reason == TeardownReason::signOut)
        co_await tearDownForSignOut();
    else
        co_await tearDownForTermination();
}

}  // namespace TembraCore
