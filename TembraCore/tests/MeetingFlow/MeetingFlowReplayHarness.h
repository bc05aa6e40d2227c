#pragma once

// Scripted ports on virtual time for the flow coordinator: each port records its calls and can be
// held at a gate, so a test can run a second operation while the first waits on that port.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"
#include "TembraCore/MeetingFlow/RecoveryStores.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore::MeetingFlowReplay {

// Holds a port call until the test opens it.
class Gate {
  public:
    void close() { closed_ = true; }
    bool isWaiting() const { return waiting_; }
    void open() {
        closed_ = false;
        if (waiting_)
            release_.yield(1);
    }
    Async::Task<void> pass() {
        if (!closed_)
            co_return;
        waiting_ = true;
        co_await release_.next();
        waiting_ = false;
    }

  private:
    bool closed_ = false;
    bool waiting_ = false;
    Async::Channel<int> release_;
};

struct Calls {
    std::vector<std::string> names;
    int count(const std::string& name) const {
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
};

class ScriptedSession final : public MeetingSessionControlling {
  public:
    explicit ScriptedSession(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}

    std::optional<MeetingSessionStartError::Kind> beginThrows;
    bool beginThrowsOther = false;
    std::optional<CaptureDegradation> lastDegradation;
    CaptureMode lastMode = CaptureMode::micOnly;
    RecordingContext lastContext;
    Gate stopGate;
    Gate resumeGate;
    Async::Channel<CaptureInterruptionEvent> interruptionStream;
    Async::Channel<SystemPauseSignal> signalStream;

    using MeetingSessionControlling::beginSession;
    Async::Task<TranscriptionId> beginSession(
        RecordingContext context, CaptureMode mode,
        std::optional<CaptureDegradation> degradation) override {
        calls_->names.push_back("begin");
        lastContext = context;
        lastMode = mode;
        lastDegradation = degradation;
        if (beginThrows)
            throw MeetingSessionStartError(*beginThrows);
        if (beginThrowsOther)
            throw std::runtime_error("device vanished");
        co_return TranscriptionId{"t-new-recording"};
    }
    Async::Task<std::optional<TranscriptionId>> stopSession() override {
        calls_->names.push_back("stop");
        co_await stopGate.pass();
        co_return TranscriptionId{"t-new-recording"};
    }
    Async::Task<void> cancelSession() override {
        calls_->names.push_back("cancel");
        co_return;
    }
    Async::Task<void> detachSession() override {
        calls_->names.push_back("detach");
        co_return;
    }
    Async::Task<std::exception_ptr> finalizeTranscriptOnly(TranscriptionId id) override {
        calls_->names.push_back("finalize:" + id.rawValue);
        co_return std::make_exception_ptr(std::runtime_error("row missing"));
    }
    Async::Task<void> warmUpModel() override {
        calls_->names.push_back("warmUp");
        co_return;
    }
    Async::Task<void> setCapturePaused(bool paused) override {
        calls_->names.push_back(paused ? "pauseCapture" : "resumeCapture");
        if (!paused)
            co_await resumeGate.pass();
    }
    Async::Task<void> flushPending() override {
        calls_->names.push_back("flush");
        co_return;
    }
    Async::Channel<CaptureInterruptionEvent> interruptions() override { return interruptionStream; }
    Async::Channel<SystemPauseSignal> systemPauseSignals() override { return signalStream; }

  private:
    std::shared_ptr<Calls> calls_;
};

class ScriptedResolver final : public MeetingEventResolving {
  public:
    ResolvedMeetingEvent event;
    bool fails = false;

    Async::Task<ResolvedMeetingEvent> resolveEventId(std::string eventId) override {
        if (fails)
            throw MeetingSessionStartError(MeetingSessionStartError::Kind::sessionCreateFailed);
        ResolvedMeetingEvent found = event;
        found.id = eventId;
        co_return found;
    }
    Async::Task<ResolvedMeetingEvent> resolveQuickRecord(
        std::optional<std::string> title) override {
        ResolvedMeetingEvent quick;
        quick.id = "virtual-event-1";
        quick.title = title.value_or("Quick recording");
        co_return quick;
    }
};

class ScriptedConsent final : public ConsentGate {
  public:
    explicit ScriptedConsent(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    ConsentDecision decision = ConsentDecision::allow();
    Gate gate;

    Async::Task<ConsentDecision> decide(std::string, std::vector<PersonRef>) override {
        calls_->names.push_back("consent");
        co_await gate.pass();
        co_return decision;
    }
    Async::Task<ConsentDecision> preview(std::string, std::vector<PersonRef>) override {
        calls_->names.push_back("consentPreview");
        co_return decision;
    }

  private:
    std::shared_ptr<Calls> calls_;
};

class ScriptedPreflight final : public PreflightAssembling {
  public:
    PreflightResult result;
    Async::Task<PreflightResult> assemble(ResolvedMeetingEvent) override { co_return result; }
};

// The in-memory store, with a gate on writes of one phase.
class ScriptedRecoveryStore final : public RecoveryStoring {
  public:
    std::optional<MidFlowMarker> marker;
    std::optional<MidFlowMarker::Phase> gatedPhase;
    Gate gate;
    int saves = 0;

    Async::Task<void> save(MidFlowMarker next) override {
        ++saves;
        if (gatedPhase == next.phase)
            co_await gate.pass();
        marker = std::move(next);
    }
    Async::Task<void> clear() override {
        marker.reset();
        co_return;
    }
    Async::Task<std::optional<MidFlowMarker>> load() override { co_return marker; }
};

class ScriptedSummary final : public SummaryGenerating {
  public:
    SummaryOutcome outcome = SummaryOutcome::completed("");
    Gate gate;
    int calls = 0;
    Async::Task<SummaryOutcome> generate(std::string transcriptionId) override {
        ++calls;
        co_await gate.pass();
        if (std::holds_alternative<SummaryOutcome::Completed>(outcome.value))
            co_return SummaryOutcome::completed(transcriptionId);
        co_return outcome;
    }
};

class RecordingNotifier final : public MeetingNotifying {
  public:
    mutable std::vector<std::string> completed;
    void meetingCompleted(const TranscriptionId& id) const override {
        completed.push_back(id.rawValue);
    }
};

// Never answers until the virtual clock passes an hour; cancellable like the real request.
class ScriptedMicAuthorizer final : public MeetingMicAuthorizing {
  public:
    explicit ScriptedMicAuthorizer(Async::Clock& clock) : clock_(clock) {}
    bool hangs = false;
    Async::Task<void> requestMicrophoneAccess() override {
        if (hangs)
            co_await Async::sleep(clock_, std::chrono::hours(1));
    }

  private:
    Async::Clock& clock_;
};

class FixedSuppression final : public RecordStartSuppressing {
  public:
    std::set<std::string> current;
    std::set<std::string> reasons() const override { return current; }
};

class CountingLiveness final : public RecordingLivenessReporting {
  public:
    int started = 0;
    int ended = 0;
    void recordingDidBecomeLive() override { ++started; }
    void recordingDidEnd() override { ++ended; }
};

class SwitchableScene final : public SceneActivityReading {
  public:
    bool background = false;
    bool isSceneBackground() const override { return background; }
};

// One coordinator over scripted ports, driven on the main actor from the test thread.
class Replay {
  public:
    Async::ManualClock clock;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>(calls);
    std::shared_ptr<ScriptedResolver> resolver = std::make_shared<ScriptedResolver>();
    std::shared_ptr<ScriptedConsent> consent = std::make_shared<ScriptedConsent>(calls);
    std::shared_ptr<ScriptedPreflight> preflight = std::make_shared<ScriptedPreflight>();
    std::shared_ptr<ScriptedRecoveryStore> recovery = std::make_shared<ScriptedRecoveryStore>();
    std::shared_ptr<ScriptedSummary> summary = std::make_shared<ScriptedSummary>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<ScriptedMicAuthorizer> mic = std::make_shared<ScriptedMicAuthorizer>(clock);
    std::shared_ptr<FixedSuppression> suppression = std::make_shared<FixedSuppression>();
    std::shared_ptr<CountingLiveness> liveness = std::make_shared<CountingLiveness>();
    std::shared_ptr<SwitchableScene> scene = std::make_shared<SwitchableScene>();
    std::int64_t now = 1'700'000'000'000;
    // Lines still queued from an earlier replay must not land in this one's capture.
    bool earlierLinesFlushed = (Async::blockOn([] { return TembraLogger::flush(); }), true);
    Testing::LogCapture logs;
    std::shared_ptr<MeetingFlowCoordinator> coordinator;

    explicit Replay(
        BackgroundCapturePosture posture = BackgroundCapturePosture::endsWhenBackgrounded) {
        resolver->event.title = "Design review";
        resolver->event.attendees = {RemoteAttendee{"a@example.com", "A", {}, false},
                                     RemoteAttendee{"b@example.com", "B", {}, false}};
        MeetingFlowDependencies deps;
        deps.resolver = resolver;
        deps.preflight = preflight;
        deps.consent = consent;
        deps.session = session;
        deps.recovery = recovery;
        deps.summary = summary;
        deps.notifier = notifier;
        deps.micAuthorizer = mic;
        deps.participationRecorder = std::make_shared<InertParticipationRecorder>();
        deps.deviceId = "device-1";
        deps.nowMs = [this] { return now; };
        deps.micAuthTimeout = std::chrono::seconds(10);
        deps.micAuthClock = &clock;
        deps.recordStartSuppression = suppression;
        deps.backgroundCapturePosture = posture;
        deps.recordingLiveness = liveness;
        deps.backgroundWork = std::make_shared<UnassertedBackgroundWork>();
        deps.sceneActivity = scene;
        coordinator = std::make_shared<MeetingFlowCoordinator>(std::move(deps));
    }

    // Starts an operation on the main actor; `settle` runs it as far as it goes.
    template <class Op>
    Async::TaskHandle<void> spawn(Op op) {
        auto c = coordinator;
        return Async::spawn(Async::MainActor::executor(),
                            [c, op]() -> Async::Task<void> { co_await op(*c); });
    }
    template <class Op>
    void run(Op op) {
        auto handle = spawn(op);
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    }
    void runUntil(std::function<bool()> done) {
        Async::MainActor::executor().runUntil([&] { return done(); });
    }
    void settle() { Async::MainActor::executor().runPending(); }

    void start(MeetingOrigin origin = MeetingOrigin::quickRecord("Standup")) {
        run([origin](MeetingFlowCoordinator& c) { return c.startMeeting(origin); });
    }
    void stop() {
        run([](MeetingFlowCoordinator& c) { return c.stopMeeting(); });
    }

    // The "flow a → b" lines so far, printed as a replay transcript.
    std::vector<std::string> flowLines() const {
        std::vector<std::string> lines;
        std::istringstream text(logs.text());
        const std::regex pattern("(flow \\S+ → \\S+)$");
        std::string line;
        while (std::getline(text, line)) {
            std::smatch match;
            if (std::regex_search(line, match, pattern))
                lines.push_back(match[1]);
        }
        for (const std::string& l : lines)
            std::cout << "  " << l << "\n";
        return lines;
    }
    bool logged(const std::string& fragment) const {
        return logs.text().find(fragment) != std::string::npos;
    }
};

}  // namespace TembraCore::MeetingFlowReplay
