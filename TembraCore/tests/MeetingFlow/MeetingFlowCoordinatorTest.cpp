#include <gtest/gtest.h>

#include <thread>

#include "TembraCore/tests/MeetingFlow/MeetingFlowReplayHarness.h"

namespace TembraCore {
namespace meeting_flow_coordinator_test {

using namespace MeetingFlowReplay;
using Lines = std::vector<std::string>;
using Phase = MidFlowMarker::Phase;

MeetingOrigin calendarOrigin() {
    return MeetingOrigin::calendarEvent(CalendarEventRef::local("event-123456789"));
}

TEST(MeetingFlowReplayTest, NormalPathWithPauseAndResume) {
    Replay r;
    r.start();
    ASSERT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::recording));
    EXPECT_EQ(r.recovery->marker->phase, Phase::recording);
    EXPECT_EQ(r.recovery->marker->originDeviceId, "device-1");
    EXPECT_EQ(r.recovery->marker->eventTitle, "Standup");
    EXPECT_EQ(r.coordinator->activeSession()->participantCount, 1);

    r.now += 65'000;
    EXPECT_DOUBLE_EQ(r.coordinator->status().elapsedSeconds, 65.0);
    r.run([](MeetingFlowCoordinator& c) { return c.pauseMeeting(PauseReason::user); });
    EXPECT_EQ(r.coordinator->pauseReason(), PauseReason::user);
    r.run([](MeetingFlowCoordinator& c) { return c.resumeMeeting(); });
    EXPECT_EQ(r.coordinator->pauseReason(), std::nullopt);
    r.stop();

    EXPECT_EQ(r.flowLines(), (Lines{"flow idle → validating", "flow validating → recording",
                                    "flow recording → paused", "flow paused → recording",
                                    "flow recording → stopping", "flow stopping → summarizing",
                                    "flow summarizing → completed"}));
    EXPECT_EQ(r.coordinator->flowState(),
              MeetingFlowState::completed(TranscriptionId{"t-new-recording"}));
    EXPECT_EQ(r.coordinator->handoffStage(), HandoffStage::summary);
    EXPECT_EQ(r.notifier->completed, Lines{"t-new-recording"});
    EXPECT_FALSE(r.recovery->marker.has_value());
    EXPECT_EQ(r.coordinator->illegalTransitionCount(), 0);
    EXPECT_TRUE(r.logged("stop stage=summary-gate ok reason=completed"));
}

struct OutcomeCase {
    const char* name;
    SummaryOutcome outcome;
    MeetingFlowState finalState;
    std::optional<Phase> marker;
    bool finalized;
    bool notified;
    const char* gateLine;
};

TEST(MeetingFlowReplayTest, EverySummaryOutcomeSettlesTheFlowAndTheMarker) {
    const TranscriptionId id{"t-new-recording"};
    const OutcomeCase cases[] = {
        {"completed", SummaryOutcome::completed("x"), MeetingFlowState::completed(id), std::nullopt,
         false, true, "ok reason=completed"},
        {"too long", SummaryOutcome::failed({SummaryError::Cause::tooLong, true}),
         MeetingFlowState::error(MeetingFlowError::summaryTooLong), std::nullopt, true, false,
         "failed reason=tooLong"},
        {"recoverable", SummaryOutcome::failed({SummaryError::Cause::transient, true}),
         MeetingFlowState::error(MeetingFlowError::summaryFailed), Phase::summarizing, false, false,
         "failed reason=transient"},
        {"not recoverable", SummaryOutcome::failed({SummaryError::Cause::updateRequired, false}),
         MeetingFlowState::completed(id), std::nullopt, true, true, "failed reason=updateRequired"},
        {"no key", SummaryOutcome::unavailable(UnavailableReason::noKey),
         MeetingFlowState::completed(id), std::nullopt, true, true, "failed reason=noKey"},
        {"opted out", SummaryOutcome::unavailable(UnavailableReason::optedOut),
         MeetingFlowState::completed(id), std::nullopt, true, true, "failed reason=optedOut"},
        {"cap reached", SummaryOutcome::capReached(), MeetingFlowState::completed(id), std::nullopt,
         true, true, "failed reason=capReached"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r;
        r.summary->outcome = c.outcome;
        r.start();
        r.stop();
        r.flowLines();
        EXPECT_EQ(r.coordinator->flowState(), c.finalState);
        EXPECT_EQ(r.recovery->marker ? std::optional(r.recovery->marker->phase) : std::nullopt,
                  c.marker);
        EXPECT_EQ(r.calls->count("finalize:t-new-recording"), c.finalized ? 1 : 0);
        EXPECT_EQ(r.notifier->completed.size(), c.notified ? 1u : 0u);
        EXPECT_TRUE(r.logged(std::string("stop stage=summary-gate ") + c.gateLine));
        EXPECT_EQ(r.coordinator->illegalTransitionCount(), 0);
        // The error states keep the session, so the host can retry or finish.
        EXPECT_EQ(r.coordinator->activeSession().has_value(),
                  c.finalState.is(MeetingFlowState::Kind::error));
    }
}

TEST(MeetingFlowReplayTest, RecoverableFailureThenRetryAndFinish) {
    Replay r;
    r.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    r.start();
    r.stop();
    r.summary->outcome = SummaryOutcome::completed("");
    r.run([](MeetingFlowCoordinator& c) { return c.retrySummary(); });
    EXPECT_EQ(r.coordinator->flowState(),
              MeetingFlowState::completed(TranscriptionId{"t-new-recording"}));
    EXPECT_EQ(r.summary->calls, 2);

    Replay f;
    f.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    f.start();
    f.stop();
    f.run([](MeetingFlowCoordinator& c) { return c.finishWithoutSummary(); });
    EXPECT_EQ(f.coordinator->flowState(),
              MeetingFlowState::completed(TranscriptionId{"t-new-recording"}));
    EXPECT_FALSE(f.recovery->marker.has_value());
    EXPECT_EQ(f.coordinator->illegalTransitionCount(), 0);
}

TEST(MeetingFlowReplayTest, CutOffSummaryResumesOnceAndOnlyWhenCaptureContinues) {
    Replay r(BackgroundCapturePosture::continues);
    r.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    r.start();
    r.stop();
    r.run([](MeetingFlowCoordinator& c) { return c.resumeCutOffSummaryIfNeeded(); });
    r.run([](MeetingFlowCoordinator& c) { return c.resumeCutOffSummaryIfNeeded(); });
    EXPECT_EQ(r.summary->calls, 2);
    EXPECT_EQ(r.liveness->started, 1);
    EXPECT_EQ(r.liveness->ended, 1);

    Replay e;
    e.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    e.start();
    e.stop();
    e.run([](MeetingFlowCoordinator& c) { return c.resumeCutOffSummaryIfNeeded(); });
    EXPECT_EQ(e.summary->calls, 1);
    EXPECT_EQ(e.liveness->started, 0);
}

TEST(MeetingFlowReplayTest, MarkerAtLaunchThenRetryOrFinalize) {
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "finalize");
        Replay r;
        r.recovery->marker = MidFlowMarker{"t-crashed", std::nullopt, Phase::stopping, "device-1"};
        r.run([](MeetingFlowCoordinator& c) { return c.checkRecovery(); });
        ASSERT_EQ(r.coordinator->flowState(),
                  MeetingFlowState::recoveryPrompt({TranscriptionId{"t-crashed"}, ""}));
        EXPECT_TRUE(r.logged("recovery marker found phase=stopping → recoveryPrompt"));
        const RecoveryAction action = *r.coordinator->flowState().recoveryAction();
        if (retry) {
            r.run(
                [action](MeetingFlowCoordinator& c) { return c.retryInterruptedSummary(action); });
            EXPECT_EQ(r.flowLines(),
                      (Lines{"flow idle → recoveryPrompt", "flow recoveryPrompt → summarizing",
                             "flow summarizing → completed"}));
            EXPECT_EQ(r.notifier->completed, Lines{"t-crashed"});
        } else {
            r.run([action](MeetingFlowCoordinator& c) {
                return c.finalizeInterruptedTranscript(action);
            });
            EXPECT_EQ(r.flowLines(),
                      (Lines{"flow idle → recoveryPrompt", "flow recoveryPrompt → completed"}));
            EXPECT_EQ(r.calls->count("finalize:t-crashed"), 1);
            EXPECT_TRUE(r.notifier->completed.empty());
        }
        EXPECT_EQ(r.coordinator->flowState(),
                  MeetingFlowState::completed(TranscriptionId{"t-crashed"}));
        EXPECT_FALSE(r.recovery->marker.has_value());
    }
}

TEST(MeetingFlowReplayTest, RetryOfAnInterruptedSummaryThatFailsAgainKeepsASubstituteSession) {
    Replay r;
    r.recovery->marker = MidFlowMarker{"t-crashed", std::nullopt, Phase::summarizing, "d"};
    r.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    r.run([](MeetingFlowCoordinator& c) { return c.checkRecovery(); });
    const RecoveryAction action = *r.coordinator->flowState().recoveryAction();
    r.run([action](MeetingFlowCoordinator& c) { return c.retryInterruptedSummary(action); });
    EXPECT_EQ(r.coordinator->flowState(), MeetingFlowState::error(MeetingFlowError::summaryFailed));
    ASSERT_TRUE(r.coordinator->activeSession().has_value());
    EXPECT_EQ(r.coordinator->activeSession()->origin, MeetingOrigin::quickRecord(std::nullopt));
    EXPECT_EQ(r.recovery->marker->phase, Phase::summarizing);
}

TEST(MeetingFlowReplayTest, ConsentAllowDenyAndAsk) {
    struct Case {
        const char* name;
        ConsentDecision decision;
        std::optional<bool> presenterAnswer;  // none: no presenter installed
        MeetingFlowState::Kind expected;
    };
    const ConsentAskContext gateContext{"gate title", 1, 3, ConsentPromptTiming::unknown()};
    const Case cases[] = {
        {"allow", ConsentDecision::allow(), std::nullopt, MeetingFlowState::Kind::recording},
        {"deny", ConsentDecision::deny(ConsentDenyReason::globalNeverRecord), std::nullopt,
         MeetingFlowState::Kind::consentDenied},
        {"ask accepted", ConsentDecision::ask(gateContext), true,
         MeetingFlowState::Kind::recording},
        {"ask declined", ConsentDecision::ask(gateContext), false,
         MeetingFlowState::Kind::consentDenied},
        {"ask without presenter", ConsentDecision::ask(gateContext), std::nullopt,
         MeetingFlowState::Kind::consentDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r;
        r.consent->decision = c.decision;
        r.resolver->event.startsAtMs = r.now + 5'000;
        std::optional<ConsentAskContext> shown;
        if (c.presenterAnswer) {
            const bool answer = *c.presenterAnswer;
            r.coordinator->setConsentPromptPresenter(
                [&shown, answer](ConsentAskContext context) -> Async::Task<bool> {
                    shown = context;
                    co_return answer;
                });
        }
        r.start(calendarOrigin());
        r.flowLines();
        EXPECT_EQ(r.coordinator->flowState().kind(), c.expected);
        if (shown) {
            EXPECT_EQ(*shown, (ConsentAskContext{"Design review", 1, 3,
                                                 ConsentPromptTiming::startingNow()}));
        }
        if (c.expected == MeetingFlowState::Kind::recording) {
            EXPECT_EQ(r.coordinator->activeSession()->participantCount, 2);
            EXPECT_EQ(r.session->lastContext.calendarEventId, "event-123456789");
        } else {
            EXPECT_EQ(r.calls->count("begin"), 0);
        }
    }
    Replay denied;
    denied.consent->decision = ConsentDecision::deny(ConsentDenyReason::perPersonNeverRecord);
    denied.start(calendarOrigin());
    EXPECT_EQ(denied.flowLines().back(), "flow validating → consentDenied(perPersonNeverRecord)");
    Replay quick;
    quick.consent->decision = ConsentDecision::deny(ConsentDenyReason::globalNeverRecord);
    quick.start();
    EXPECT_EQ(quick.calls->count("consent"), 0);
    EXPECT_TRUE(quick.coordinator->flowState().is(MeetingFlowState::Kind::recording));
}

TEST(MeetingFlowReplayTest, PreflightFailureThenRetryStart) {
    Replay r;
    r.preflight->result.blockingFailures = {
        {BlockingFailure::Reason::noModel, BlockingFailure::CTA::downloadModel()}};
    r.start();
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::preflightFailed));
    EXPECT_TRUE(r.logged("startMeeting: event=virtual- blocking=1 mode=micOnly"));
    EXPECT_EQ(r.calls->count("begin"), 0);
    r.preflight->result = PreflightResult{
        {},
        {{PreflightWarning::Reason::lowDiskSpace, PreflightWarning::Degrade::persistenceAtRisk}},
        CaptureMode::dualStream};
    r.start();
    EXPECT_EQ(r.flowLines(), (Lines{"flow idle → validating", "flow validating → preflightFailed",
                                    "flow preflightFailed → idle", "flow idle → validating",
                                    "flow validating → recording"}));
    EXPECT_EQ(r.session->lastDegradation,
              CaptureDegradation::of(CaptureDegradation::Kind::lowDiskSpace));
    EXPECT_EQ(r.session->lastMode, CaptureMode::dualStream);
}

TEST(MeetingFlowReplayTest, StartFailuresEndInTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(Replay&)> arrange;
        MeetingFlowError expected;
    };
    const Case cases[] = {
        {"capture",
         [](Replay& r) { r.session->beginThrows = MeetingSessionStartError::Kind::captureFailed; },
         MeetingFlowError::captureFailed},
        {"session",
         [](Replay& r) {
             r.session->beginThrows = MeetingSessionStartError::Kind::sessionCreateFailed;
         },
         MeetingFlowError::sessionCreateFailed},
        {"other error", [](Replay& r) { r.session->beginThrowsOther = true; },
         MeetingFlowError::sessionCreateFailed},
        {"event", [](Replay& r) { r.resolver->fails = true; },
         MeetingFlowError::sessionCreateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r;
        c.arrange(r);
        r.start(calendarOrigin());
        EXPECT_EQ(r.coordinator->flowState(), MeetingFlowState::error(c.expected));
        EXPECT_TRUE(r.logged("startMeeting failed — "));
        EXPECT_FALSE(r.recovery->marker.has_value());
    }
}

TEST(MeetingFlowReplayTest, MicrophoneTimeoutProceedsToPreflightAfterTheLimit) {
    Replay r;
    r.mic->hangs = true;
    auto handle = r.spawn(
        [](MeetingFlowCoordinator& c) { return c.startMeeting(MeetingOrigin::quickRecord()); });
    // Two timers wait: the authorizer's hour and the ten-second limit.
    while (r.clock.pendingTimers() < 2) {
        r.settle();
        std::this_thread::yield();
    }
    r.clock.advance(std::chrono::milliseconds(9'999));
    r.settle();
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::validating));
    r.clock.advance(std::chrono::milliseconds(1));
    r.runUntil([&] { return handle.isFinished(); });
    EXPECT_TRUE(
        r.logged("mic authorization timed out after 10.0 seconds → proceeding to pre-flight"));
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::recording));
}

TEST(MeetingFlowReplayTest, SuppressedAndInFlightStartsAreRefused) {
    Replay r;
    r.suppression->current = {"onboarding"};
    r.start();
    EXPECT_TRUE(r.logged("startMeeting suppressed reasons=onboarding"));
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::idle));
    EXPECT_EQ(r.calls->count("warmUp"), 0);
    r.suppression->current.clear();
    r.start();
    r.start();
    EXPECT_TRUE(r.logged("startMeeting ignored — already in flight (recording)"));
    EXPECT_EQ(r.calls->count("begin"), 1);
}

// Drives the flow into `target` and answers whether it got there.
bool reach(Replay& r, MeetingFlowState::Kind target, Async::TaskHandle<void>* pending) {
    using K = MeetingFlowState::Kind;
    switch (target) {
        case K::idle:
            return true;
        case K::validating:
            r.consent->gate.close();
            *pending =
                r.spawn([](MeetingFlowCoordinator& c) { return c.startMeeting(calendarOrigin()); });
            r.runUntil([&] { return r.consent->gate.isWaiting(); });
            return r.coordinator->flowState().is(target);
        case K::recording:
            r.start();
            break;
        case K::paused:
            r.start();
            r.run([](MeetingFlowCoordinator& c) { return c.pauseMeeting(PauseReason::user); });
            break;
        case K::stopping:
            r.start();
            r.session->stopGate.close();
            *pending = r.spawn([](MeetingFlowCoordinator& c) { return c.stopMeeting(); });
            r.runUntil([&] { return r.session->stopGate.isWaiting(); });
            break;
        case K::summarizing:
            r.start();
            r.summary->gate.close();
            *pending = r.spawn([](MeetingFlowCoordinator& c) { return c.stopMeeting(); });
            r.runUntil([&] { return r.summary->gate.isWaiting(); });
            break;
        case K::error:
            r.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
            r.start();
            r.stop();
            break;
        case K::completed:
            r.start();
            r.stop();
            break;
        case K::recoveryPrompt:
            r.recovery->marker = MidFlowMarker{"t-crashed", "Old", Phase::recording, "device-1"};
            r.run([](MeetingFlowCoordinator& c) { return c.checkRecovery(); });
            break;
        default:
            return false;
    }
    return r.coordinator->flowState().is(target);
}

TEST(MeetingFlowReplayTest, SignOutAndTerminationFromEveryState) {
    using K = MeetingFlowState::Kind;
    struct Case {
        K from;
        TeardownReason reason;
        K expected;
        bool markerKept;          // whether a marker present before the teardown is still there
        const char* sessionCall;  // "" for none
    };
    const Case cases[] = {
        {K::idle, TeardownReason::signOut, K::idle, true, ""},
        {K::idle, TeardownReason::terminate, K::idle, true, ""},
        // The held start ends at its next step, in idle (checked below).
        {K::validating, TeardownReason::signOut, K::validating, true, ""},
        {K::validating, TeardownReason::terminate, K::validating, true, ""},
        {K::recording, TeardownReason::signOut, K::idle, false, "cancel"},
        {K::recording, TeardownReason::terminate, K::idle, true, "detach"},
        {K::paused, TeardownReason::signOut, K::idle, false, "cancel"},
        {K::paused, TeardownReason::terminate, K::idle, true, "detach"},
        {K::stopping, TeardownReason::signOut, K::stopping, true, ""},
        {K::stopping, TeardownReason::terminate, K::stopping, true, ""},
        {K::summarizing, TeardownReason::signOut, K::summarizing, true, ""},
        {K::summarizing, TeardownReason::terminate, K::summarizing, true, ""},
        {K::error, TeardownReason::signOut, K::idle, true, ""},
        {K::error, TeardownReason::terminate, K::idle, true, ""},
        {K::completed, TeardownReason::signOut, K::completed, true, ""},
        {K::recoveryPrompt, TeardownReason::signOut, K::recoveryPrompt, true, ""},
    };
    for (const Case& c : cases) {
        Replay r;
        Async::TaskHandle<void> pending =
            r.spawn([](MeetingFlowCoordinator&) -> Async::Task<void> { co_return; });
        SCOPED_TRACE(std::string("from kind ") + std::to_string(static_cast<int>(c.from)) +
                     (c.reason == TeardownReason::signOut ? " signOut" : " terminate"));
        ASSERT_TRUE(reach(r, c.from, &pending));
        const bool hadMarker = r.recovery->marker.has_value();
        const TeardownReason reason = c.reason;
        r.run([reason](MeetingFlowCoordinator& c) { return c.tearDown(reason); });
        EXPECT_EQ(r.coordinator->flowState().kind(), c.expected);
        if (hadMarker)
            EXPECT_EQ(r.recovery->marker.has_value(), c.markerKept);
        EXPECT_EQ(r.calls->count("cancel"), std::string(c.sessionCall) == "cancel" ? 1 : 0);
        EXPECT_EQ(r.calls->count("detach"), std::string(c.sessionCall) == "detach" ? 1 : 0);

        // Whatever was held resumes now; a teardown after capture ended must not be undone by it.
        const std::optional<MidFlowMarker> markerAfterTeardown = r.recovery->marker;
        r.consent->gate.open();
        r.session->stopGate.open();
        r.summary->gate.open();
        r.runUntil([&] { return pending.isFinished(); });
        r.flowLines();
        EXPECT_EQ(r.recovery->marker, markerAfterTeardown);
        if (c.from == K::validating)
            EXPECT_EQ(r.calls->count("begin"), 0);
        EXPECT_EQ(r.coordinator->illegalTransitionCount(), 0);
        if (c.from == K::validating)
            EXPECT_TRUE(r.coordinator->flowState().is(K::idle));
    }
}

TEST(MeetingFlowReplayTest, SecondStopDuringTheMarkerSaveRunsNoSecondSequence) {
    Replay r;
    r.start();
    r.recovery->gatedPhase = Phase::stopping;
    r.recovery->gate.close();
    auto first = r.spawn([](MeetingFlowCoordinator& c) { return c.stopMeeting(); });
    r.runUntil([&] { return r.recovery->gate.isWaiting(); });
    r.stop();  // the auto-stop countdown, say, while the user's stop waits on the marker
    r.recovery->gate.open();
    r.runUntil([&] { return first.isFinished(); });
    EXPECT_EQ(r.calls->count("stop"), 1);
    EXPECT_EQ(r.summary->calls, 1);
    EXPECT_EQ(r.coordinator->illegalTransitionCount(), 0);
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::completed));
}

TEST(MeetingFlowReplayTest, StopDuringValidatingNeverBeginsCapture) {
    Replay r;
    Async::TaskHandle<void> pending =
        r.spawn([](MeetingFlowCoordinator&) -> Async::Task<void> { co_return; });
    ASSERT_TRUE(reach(r, MeetingFlowState::Kind::validating, &pending));
    r.stop();
    r.consent->gate.open();
    r.runUntil([&] { return pending.isFinished(); });
    EXPECT_EQ(r.calls->count("begin"), 0);
    EXPECT_EQ(r.flowLines(), (Lines{"flow idle → validating", "flow validating → idle"}));
}

TEST(MeetingFlowReplayTest, SignOutDuringSummarizingKeepsRecordingAndMarker) {
    Replay r;
    Async::TaskHandle<void> pending =
        r.spawn([](MeetingFlowCoordinator&) -> Async::Task<void> { co_return; });
    ASSERT_TRUE(reach(r, MeetingFlowState::Kind::summarizing, &pending));
    r.run([](MeetingFlowCoordinator& c) { return c.tearDownForSignOut(); });
    r.summary->gate.open();
    r.runUntil([&] { return pending.isFinished(); });
    EXPECT_EQ(r.calls->count("cancel"), 0);
    ASSERT_TRUE(r.recovery->marker.has_value());
    EXPECT_EQ(r.recovery->marker->phase, Phase::summarizing);
    EXPECT_TRUE(r.notifier->completed.empty());
}

TEST(MeetingFlowReplayTest, StopDuringResumeEndsStoppedNotRecording) {
    Replay r;
    r.start();
    r.run([](MeetingFlowCoordinator& c) { return c.pauseMeeting(PauseReason::user); });
    r.session->resumeGate.close();
    auto resume = r.spawn([](MeetingFlowCoordinator& c) { return c.resumeMeeting(); });
    r.runUntil([&] { return r.session->resumeGate.isWaiting(); });
    r.stop();
    r.session->resumeGate.open();
    r.runUntil([&] { return resume.isFinished(); });
    EXPECT_EQ(r.flowLines(),
              (Lines{"flow idle → validating", "flow validating → recording",
                     "flow recording → paused", "flow paused → stopping",
                     "flow stopping → summarizing", "flow summarizing → completed"}));
    EXPECT_EQ(r.coordinator->illegalTransitionCount(), 0);
}

TEST(MeetingFlowReplayTest, StartReplacingARecoveryPromptResolvesTheCrashedRecording) {
    Replay r;
    r.recovery->marker = MidFlowMarker{"t-crashed", "Old", Phase::recording, "device-1"};
    r.run([](MeetingFlowCoordinator& c) { return c.checkRecovery(); });
    r.summary->outcome = SummaryOutcome::failed({SummaryError::Cause::transient, true});
    r.start();
    ASSERT_TRUE(r.coordinator->pendingRecoveryResolution().has_value());
    const auto job = *r.coordinator->pendingRecoveryResolution();
    r.runUntil([&] { return job.isFinished(); });
    EXPECT_EQ(r.flowLines(), (Lines{"flow idle → recoveryPrompt", "flow recoveryPrompt → idle",
                                    "flow idle → validating", "flow validating → recording"}));
    EXPECT_EQ(r.calls->count("finalize:t-crashed"), 1);
    EXPECT_TRUE(r.logged("auto-resolving crashed session off a new-record start (implicit retry)"));
    // The new recording's marker replaced the crashed one.
    EXPECT_EQ(r.recovery->marker->transcriptionId, "t-new-recording");
}

TEST(MeetingFlowReplayTest, InterruptionsAndSystemSignalsPauseAndResume) {
    Replay r(BackgroundCapturePosture::continues);
    r.start();
    r.session->interruptionStream.yield(
        CaptureInterruptionEvent::of(CaptureInterruptionEvent::Kind::began));
    r.runUntil([&] { return r.coordinator->flowState().is(MeetingFlowState::Kind::paused); });
    EXPECT_EQ(r.coordinator->pauseReason(), PauseReason::interruption);
    r.scene->background = true;
    EXPECT_TRUE(r.coordinator->isPausedBySystemInBackground());
    r.session->interruptionStream.yield(CaptureInterruptionEvent::ended(true));
    r.runUntil([&] { return r.logged("action=none"); });
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::paused));
    r.scene->background = false;
    r.run([](MeetingFlowCoordinator& c) { return c.resumeInterruptedRecordingIfNeeded(); });
    EXPECT_TRUE(r.coordinator->flowState().is(MeetingFlowState::Kind::recording));

    r.session->signalStream.yield(SystemPauseSignal::thermal(ThermalState::serious));
    r.runUntil([&] { return r.logged("signal=thermal(serious)"); });
    EXPECT_TRUE(r.logged(
        "system pause signal=thermal(serious) state=recording posture=continues pause=none"));
    r.session->signalStream.yield(SystemPauseSignal::thermal(ThermalState::critical));
    r.runUntil([&] { return r.coordinator->flowState().is(MeetingFlowState::Kind::paused); });
    EXPECT_EQ(r.coordinator->pauseReason(), PauseReason::thermal);
    EXPECT_EQ(r.calls->count("flush"), 2);
    EXPECT_EQ(r.liveness->started, 2);
    EXPECT_EQ(r.liveness->ended, 2);
}

TEST(MeetingFlowReplayTest, IllegalEdgeIsCountedAndForcedToInconsistent) {
    Replay r;
    r.recovery->marker = MidFlowMarker{"t-crashed", "Old", Phase::recording, "device-1"};
    r.start();
    // A recovery check outside idle or validating asks for an edge the table refuses.
    r.run([](MeetingFlowCoordinator& c) { return c.checkRecovery(); });
    EXPECT_EQ(r.coordinator->flowState(), MeetingFlowState::inconsistent());
    EXPECT_EQ(r.coordinator->illegalTransitionCount(), 1);
    EXPECT_TRUE(r.coordinator->activeSession().has_value());
    EXPECT_TRUE(r.logged("illegal transition recording → recoveryPrompt [count=1]"));
    EXPECT_TRUE(r.logged("recovering illegal edge → error(inconsistentState)"));
}

TEST(MeetingFlowReplayTest, ConsentPreviewOfAnUnresolvableEventAsks) {
    Replay r;
    ConsentDecision decision;
    auto handle = Async::spawn(Async::MainActor::executor(), [&]() -> Async::Task<void> {
        decision = co_await r.coordinator->previewConsent(CalendarEventRef::sourceKey("s", "e"));
    });
    r.runUntil([&] { return handle.isFinished(); });
    EXPECT_EQ(decision, ConsentDecision::ask({"", 0, 0, ConsentPromptTiming::unknown()}));
    EXPECT_TRUE(r.logged("consent preview: event did not resolve → ask"));
}

}  // namespace meeting_flow_coordinator_test
}  // namespace TembraCore
