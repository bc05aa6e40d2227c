#include <gtest/gtest.h>

#include <map>

#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraCore/MeetingFlow/PreflightAssembler.h"
#include "TembraCore/MeetingFlow/RecoveryStores.h"
#include "TembraCore/MeetingFlow/SystemPauseRules.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/SpeechModels/ModelReleasePolicy.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace meeting_flow_rules_test {

using K = MeetingFlowState::Kind;

MeetingFlowState representative(K kind) {
    const MeetingSession& s = MeetingSession::placeholder();
    switch (kind) {
        case K::idle:
            return MeetingFlowState::idle();
        case K::validating:
            return MeetingFlowState::validating();
        case K::preflightFailed:
            return MeetingFlowState::preflightFailed({});
        case K::recording:
            return MeetingFlowState::recording(s);
        case K::paused:
            return MeetingFlowState::paused(s);
        case K::stopping:
            return MeetingFlowState::stopping(s);
        case K::summarizing:
            return MeetingFlowState::summarizing(s);
        case K::completed:
            return MeetingFlowState::completed({});
        case K::error:
            return MeetingFlowState::error(MeetingFlowError::captureFailed);
        case K::recoveryPrompt:
            return MeetingFlowState::recoveryPrompt({});
        case K::consentDenied:
            return MeetingFlowState::consentDenied(ConsentDenyReason::userDeclined);
    }
    return MeetingFlowState::idle();
}

TEST(TransitionValidatorTest, TheWholeTable) {
    // Every edge the flow may take; every other pair of kinds, the same kind included, is refused.
    // validating → idle is where a start cancelled by a stop or a sign-out goes.
    const std::map<K, std::set<K>> legal = {
        {K::idle, {K::validating, K::recoveryPrompt}},
        {K::validating,
         {K::preflightFailed, K::recording, K::consentDenied, K::error, K::recoveryPrompt,
          K::idle}},
        {K::preflightFailed, {K::idle, K::validating}},
        {K::recording, {K::paused, K::stopping, K::error, K::idle}},
        {K::paused, {K::recording, K::stopping, K::error, K::idle}},
        {K::stopping, {K::summarizing, K::error}},
        {K::summarizing, {K::completed, K::error}},
        {K::completed, {K::idle}},
        {K::error, {K::summarizing, K::completed, K::idle}},
        {K::recoveryPrompt, {K::summarizing, K::completed, K::idle}},
        {K::consentDenied, {K::idle}},
    };
    for (int f = 0; f < MeetingFlowState::kindCount; ++f) {
        for (int t = 0; t < MeetingFlowState::kindCount; ++t) {
            const K from = static_cast<K>(f);
            const K to = static_cast<K>(t);
            EXPECT_EQ(TransitionValidator::isLegal(representative(from), representative(to)),
                      legal.at(from).count(to) == 1)
                << representative(from).logLabel() << " → " << representative(to).logLabel();
        }
        const auto targets = TransitionValidator::legalTargets(representative(static_cast<K>(f)));
        std::set<K> kinds;
        for (const auto& target : targets)
            kinds.insert(target.kind());
        EXPECT_EQ(kinds, legal.at(static_cast<K>(f)));
    }
    EXPECT_EQ(TransitionValidator::legalTargets(MeetingFlowState::completed({})),
              std::vector{MeetingFlowState::idle()});
}

TEST(MeetingFlowStateTest, LabelsPhasesAndProjections) {
    MeetingSession titled = MeetingSession::placeholder();
    titled.title = "Secret board meeting";
    titled.transcriptionId = TranscriptionId{"t-9"};
    EXPECT_EQ(MeetingFlowState::recording(titled).logLabel(), "recording");
    EXPECT_EQ(MeetingFlowState::error(MeetingFlowError::captureFailed).logLabel(),
              "error(captureFailed)");
    EXPECT_EQ(MeetingFlowState::consentDenied(ConsentDenyReason::perPersonNeverRecord).logLabel(),
              "consentDenied(perPersonNeverRecord)");
    EXPECT_EQ(phaseOf(MeetingFlowState::preflightFailed({})), MeetingFlowPhase::idle);
    EXPECT_EQ(phaseOf(MeetingFlowState::summarizing(titled)), MeetingFlowPhase::finishing);
    EXPECT_EQ(phaseOf(MeetingFlowState::validating()), MeetingFlowPhase::starting);
    EXPECT_EQ(MeetingFlowState::paused(titled).liveTranscriptionId(), TranscriptionId{"t-9"});
    EXPECT_EQ(MeetingFlowState::stopping(titled).liveTranscriptionId(), std::nullopt);
    EXPECT_TRUE(MeetingFlowState::summarizing(titled).isInFlight());
    EXPECT_FALSE(MeetingFlowState::summarizing(titled).isCaptureInFlight());
    EXPECT_EQ(meetingFlowPhaseFromRawValue("finishing"), MeetingFlowPhase::finishing);
    EXPECT_EQ(meetingFlowPhaseFromRawValue("Finishing"), std::nullopt);
    EXPECT_TRUE(isSummaryRetryable(MeetingFlowError::inconsistentState));
    EXPECT_FALSE(isSummaryRetryable(MeetingFlowError::summaryTooLong));
    EXPECT_EQ(SystemPauseSignal::thermal(ThermalState::critical).logLabel(), "thermal(critical)");
    EXPECT_EQ(CalendarEventRef::fromRecord("row", "sub", "remote"),
              CalendarEventRef::sourceKey("sub", "remote"));
    EXPECT_EQ(CalendarEventRef::fromRecord("row", "sub", std::nullopt),
              CalendarEventRef::local("row"));
}

TEST(StopStageLogTest, Lines) {
    using namespace StopStageLog;
    EXPECT_EQ(line(StopStage::drain, Outcome::ok, {}), "stop stage=drain ok");
    EXPECT_EQ(line(StopStage::captureStop, Outcome::ok, {2, std::nullopt, std::nullopt}),
              "stop stage=capture-stop ok channels=2");
    EXPECT_EQ(line(StopStage::drain, Outcome::failed, {}, Reason::drainDeadline),
              "stop stage=drain failed reason=drainDeadline");
    EXPECT_EQ(line(StopStage::finalize, Outcome::ok, {1, 40, 3}),
              "stop stage=finalize ok channels=1 segments=40 late=3");
    EXPECT_EQ(summaryGateLine(SummaryOutcome::failed({SummaryError::Cause::malformedResponse, 0})),
              "stop stage=summary-gate failed reason=malformedResponse");
}

struct PreflightCase {
    const char* name;
    AudioCapabilityBundle caps;
    bool summaryAvailable;
    std::optional<std::int64_t> freeBytes;
    PreflightPlatform platform;
    std::vector<BlockingFailure::Reason> blocking;
    std::vector<PreflightWarning> warnings;
    CaptureMode mode;
};

class FixedCapabilities final : public MeetingCapabilityReading {
  public:
    AudioCapabilityBundle bundle;
    Async::Task<AudioCapabilityBundle> capabilities() override { co_return bundle; }
};
class FixedAvailability final : public SummaryAvailabilityReading {
  public:
    bool available = true;
    Async::Task<bool> isSummaryAvailable() override { co_return available; }
};

AudioCapabilityBundle caps(CapturePermissionState mic, SystemAudioTier tier, bool input,
                           CapturePermissionState screen = CapturePermissionState::authorized,
                           CapturePermissionState tap = CapturePermissionState::authorized) {
    AudioCapabilityBundle b;
    b.micPermission = mic;
    b.modelPresent = true;
    b.systemAudioAvailability = tier;
    b.hasUsableInputDevice = input;
    b.screenRecordingPermission = screen;
    b.audioCapturePermission = tap;
    return b;
}

TEST(PreflightAssemblerTest, Matrix) {
    using P = CapturePermissionState;
    using T = SystemAudioTier;
    using W = PreflightWarning::Reason;
    using D = PreflightWarning::Degrade;
    using B = BlockingFailure::Reason;
    AudioCapabilityBundle noModel = caps(P::authorized, T::blackHole, true);
    noModel.modelPresent = false;
    const PreflightCase cases[] = {
        {"undetermined mic blocks",
         caps(P::undetermined, T::coreAudioTap, true),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {B::micPermissionDenied},
         {},
         CaptureMode::dualStream},
        {"no input device, tap works",
         caps(P::authorized, T::coreAudioTap, false),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {},
         {{W::noUsableInputDevice, D::systemOnly}},
         CaptureMode::systemOnly},
        {"nothing to record from",
         caps(P::authorized, T::unavailable, false),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {B::noCaptureSource},
         {{W::systemAudioUnavailable, D::micOnly}},
         CaptureMode::micOnly},
        {"screen recording denied",
         caps(P::authorized, T::screenCaptureKit, true, P::denied),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {},
         {{W::screenRecordingUnavailable, D::micOnly}},
         CaptureMode::micOnly},
        {"all granted",
         caps(P::authorized, T::blackHole, true),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {},
         {},
         CaptureMode::dualStream},
        {"only the tap denied",
         caps(P::authorized, T::unavailable, true, P::authorized, P::denied),
         true,
         std::nullopt,
         PreflightPlatform::desktop,
         {},
         {{W::systemAudioUnavailable, D::micOnly}, {W::audioCaptureTapUnavailable, D::micOnly}},
         CaptureMode::micOnly},
        {"no model",
         noModel,
         false,
         std::nullopt,
         PreflightPlatform::desktop,
         {B::noModel},
         {{W::summaryGenerationUnavailable, D::summaryUnavailable}},
         CaptureMode::dualStream},
        {"just under the block",
         caps(P::authorized, T::blackHole, true),
         true,
         19'999'999,
         PreflightPlatform::desktop,
         {B::diskFull},
         {},
         CaptureMode::dualStream},
        {"exactly 20,000,000 free",
         caps(P::authorized, T::blackHole, true),
         true,
         20'000'000,
         PreflightPlatform::desktop,
         {},
         {{W::lowDiskSpace, D::persistenceAtRisk}},
         CaptureMode::dualStream},
        {"just under 200,000,000",
         caps(P::authorized, T::blackHole, true),
         true,
         199'999'999,
         PreflightPlatform::desktop,
         {},
         {{W::lowDiskSpace, D::persistenceAtRisk}},
         CaptureMode::dualStream},
        {"exactly 200,000,000 free",
         caps(P::authorized, T::blackHole, true),
         true,
         200'000'000,
         PreflightPlatform::desktop,
         {},
         {},
         CaptureMode::dualStream},
        {"negative free space",
         caps(P::authorized, T::blackHole, true),
         true,
         -1,
         PreflightPlatform::desktop,
         {B::diskFull},
         {},
         CaptureMode::dualStream},
        {"phone rules",
         caps(P::authorized, T::coreAudioTap, false),
         true,
         std::nullopt,
         PreflightPlatform::mobile,
         {},
         {},
         CaptureMode::micOnly},
    };
    for (const PreflightCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto capabilities = std::make_shared<FixedCapabilities>();
        capabilities->bundle = c.caps;
        auto availability = std::make_shared<FixedAvailability>();
        availability->available = c.summaryAvailable;
        const std::optional<std::int64_t> free = c.freeBytes;
        PreflightAssembler assembler(capabilities, availability, c.platform,
                                     free ? std::optional<std::string>("/data") : std::nullopt,
                                     [free](const std::string&) { return free; });
        const PreflightResult result =
            Async::blockOn([&] { return assembler.assemble(ResolvedMeetingEvent{}); });
        std::vector<BlockingFailure::Reason> blocking;
        for (const auto& failure : result.blockingFailures)
            blocking.push_back(failure.reason);
        EXPECT_EQ(blocking, c.blocking);
        EXPECT_EQ(result.warnings, c.warnings);
        EXPECT_EQ(result.captureMode, c.mode);
    }
}

TEST(PreflightAssemblerTest, DiskAndBaselineDegradation) {
    EXPECT_EQ(DiskSpacePolicy::verdict(std::nullopt), DiskSpacePolicy::Verdict::ok);
    EXPECT_EQ(DiskSpacePolicy::verdict(19'999'999), DiskSpacePolicy::Verdict::block);
    EXPECT_EQ(DiskSpacePolicy::verdict(20'000'000), DiskSpacePolicy::Verdict::caution);
    EXPECT_EQ(DiskSpacePolicy::verdict(200'000'000), DiskSpacePolicy::Verdict::ok);
    PreflightResult onlySummary{{},
                                {{PreflightWarning::Reason::summaryGenerationUnavailable,
                                  PreflightWarning::Degrade::summaryUnavailable}},
                                CaptureMode::micOnly};
    EXPECT_EQ(onlySummary.baselineDegradation(), std::nullopt);
    EXPECT_EQ(BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::storage),
              BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::storage));
    EXPECT_NE(BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::storage),
              BlockingFailure::CTA::openSystemSettings(BlockingFailure::SettingsPane::microphone));
}

TEST(MidFlowMarkerTest, JSONForms) {
    const MidFlowMarker full{"t-1", "Design \"review\"", MidFlowMarker::Phase::stopping, "dev"};
    EXPECT_EQ(MidFlowMarker::fromJSON(full.toJSON()), full);
    const MidFlowMarker untitled{"t-1", std::nullopt, MidFlowMarker::Phase::recording, "dev"};
    EXPECT_EQ(untitled.toJSON().find("eventTitle"), std::string::npos);
    EXPECT_EQ(untitled.toJSON().find(' '), std::string::npos);
    EXPECT_EQ(MidFlowMarker::fromJSON(untitled.toJSON()), untitled);

    struct Case {
        const char* text;
        bool decodes;
    };
    const Case cases[] = {
        {"{}", false},
        {"", false},
        {"[]", false},
        {R"({"transcriptionId":"t","phase":"recording"})", false},
        {R"({"transcriptionId":"t","phase":"paused","originDeviceId":"d"})", false},
        {R"({"originDeviceId":"d","phase":"summarizing","transcriptionId":"t","eventTitle":null})",
         true},
        {R"({"transcriptionId":"t","phase":"recording","originDeviceId":"d","eventTitle":3})",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidFlowMarker::fromJSON(c.text).has_value(), c.decodes) << c.text;
}

TEST(AppPrefsRecoveryStoreTest, SavesClearsAndLoadsOverTheGlobalFile) {
    Testing::MigratedDatabase database(DatabaseTier::global);
    auto prefs = std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    AppPrefsRecoveryStore store(prefs, "A1");
    AppPrefsRecoveryStore other(prefs, "B2");
    EXPECT_EQ(store.markerKey(), "mid_flow_session.A1");

    Testing::LogCapture logs;
    const MidFlowMarker marker{"t-1", std::nullopt, MidFlowMarker::Phase::summarizing, "dev"};
    Async::blockOn([&] { return store.save(marker); });
    EXPECT_EQ(Async::blockOn([&] { return store.load(); }), marker);
    EXPECT_EQ(Async::blockOn([&] { return other.load(); }), std::nullopt);
    Async::blockOn([&] { return store.clear(); });
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM app_prefs WHERE key = 'mid_flow_session.A1' "
                             "AND value IS NULL"),
              1);
    EXPECT_EQ(Async::blockOn([&] { return store.load(); }), std::nullopt);

    prefs->insert(AppPref{"mid_flow_session.A1", "", 0});
    EXPECT_EQ(Async::blockOn([&] { return store.load(); }), std::nullopt);
    const std::string afterEmpty = logs.text();
    EXPECT_EQ(afterEmpty.find("decode failed"), std::string::npos);
    prefs->insert(AppPref{"mid_flow_session.A1", "{}", 0});
    EXPECT_EQ(Async::blockOn([&] { return store.load(); }), std::nullopt);
    const std::string text = logs.text();
    EXPECT_NE(text.find("recovery marker written phase=summarizing"), std::string::npos);
    EXPECT_NE(text.find("recovery marker cleared"), std::string::npos);
    const auto first = text.find("recovery marker decode failed — treating as no marker");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("recovery marker decode failed", first + 1), std::string::npos);
}

TEST(SystemPauseRulesTest, PauseSceneAndNotice) {
    using P = BackgroundCapturePosture;
    const auto critical = SystemPauseSignal::thermal(ThermalState::critical);
    const auto serious = SystemPauseSignal::thermal(ThermalState::serious);
    const auto failing = SystemPauseSignal::transcriptionFailing();
    EXPECT_EQ(SystemPausePolicy::pauseReason(critical, std::nullopt, P::continues),
              PauseReason::thermal);
    EXPECT_EQ(SystemPausePolicy::pauseReason(serious, std::nullopt, P::continues), std::nullopt);
    EXPECT_EQ(SystemPausePolicy::pauseReason(failing, std::nullopt, P::continues),
              PauseReason::transcriptionFailed);
    EXPECT_EQ(SystemPausePolicy::pauseReason(failing, PauseReason::interruption, P::continues),
              std::nullopt);
    EXPECT_EQ(SystemPausePolicy::pauseReason(failing, std::nullopt, P::endsWhenBackgrounded),
              std::nullopt);

    using A = ScenePhaseRecordingRule::Action;
    const std::map<K, A> continues = {{K::recording, A::continueRecording},
                                      {K::stopping, A::holdFinalize},
                                      {K::summarizing, A::holdFinalize},
                                      {K::validating, A::detach},
                                      {K::paused, A::none},
                                      {K::idle, A::none},
                                      {K::error, A::none},
                                      {K::recoveryPrompt, A::none}};
    for (const auto& entry : continues) {
        EXPECT_EQ(ScenePhaseRecordingRule::action(P::continues, representative(entry.first)),
                  entry.second);
        EXPECT_EQ(
            ScenePhaseRecordingRule::action(P::endsWhenBackgrounded, representative(entry.first)),
            A::detach);
    }

    EXPECT_FALSE(RecordingPausedNotice::shouldPost(PauseReason::user, true));
    EXPECT_FALSE(RecordingPausedNotice::shouldPost(PauseReason::thermal, false));
    EXPECT_TRUE(RecordingPausedNotice::shouldPost(PauseReason::interruption, true));
    EXPECT_FALSE(RecordingPausedNotice::shouldPost(std::nullopt, true));
    using C = RecordingPausedNotice::Change;
    EXPECT_EQ(RecordingPausedNotice::change(false, true), C::post);
    EXPECT_EQ(RecordingPausedNotice::change(true, false), C::withdraw);
    EXPECT_EQ(RecordingPausedNotice::change(true, true), C::none);
    EXPECT_EQ(RecordingPausedNotice::change(false, false), C::none);
}

TEST(ModelReleasePolicyTest, DecisionsAndIdleTracking) {
    using T = ModelReleaseTrigger;
    struct Case {
        const char* name;
        T trigger;
        K state;
        bool countdown;
        bool warmup;
        bool resident;
        std::int64_t settled;
        bool release;
    };
    const Case cases[] = {
        {"idle just short", T::idleTimer, K::idle, false, false, true, 1'799'999, false},
        {"idle reached", T::idleTimer, K::idle, false, false, true, 1'800'000, true},
        {"pressure when quiet", T::memoryPressure, K::completed, false, false, true, 0, true},
        {"superseded", T::modelSuperseded, K::consentDenied, false, false, true, 0, true},
        {"pressure while recording", T::memoryPressure, K::recording, false, false, true, 0, false},
        {"pressure while validating", T::memoryPressure, K::validating, false, false, true, 0,
         false},
        {"pressure while summarizing", T::memoryPressure, K::summarizing, false, false, true,
         9'999'999, false},
        {"countdown live", T::memoryPressure, K::idle, true, false, true, 0, false},
        {"warm-up running", T::idleTimer, K::idle, false, true, true, 9'999'999, false},
        {"nothing resident", T::memoryPressure, K::idle, false, false, false, 9'999'999, false},
    };
    for (const Case& c : cases) {
        const ModelReleasePolicy::Input input{
            c.trigger, representative(c.state), c.countdown, c.warmup, c.resident, c.settled};
        EXPECT_EQ(ModelReleasePolicy::shouldRelease(input), c.release) << c.name;
    }

    ModelIdleTracker tracker;
    EXPECT_EQ(tracker.observe(true, 1'000), 0);
    EXPECT_EQ(tracker.observe(true, 61'000), 60'000);
    EXPECT_EQ(tracker.observe(false, 62'000), 0);
    EXPECT_EQ(tracker.observe(true, 63'000), 0);
    EXPECT_EQ(tracker.observe(true, 64'000), 1'000);
    EXPECT_EQ(tracker.observe(true, 10'000), 0);  // the clock went back
    EXPECT_EQ(tracker.settledSinceMs, 10'000);
    tracker.reset();
    EXPECT_EQ(tracker, ModelIdleTracker{});
}

TEST(MeetingNotifiersTest, PostTheirNamesAndKeys) {
    NotificationCenter center;
    std::vector<Notification> seen;
    center.addObserver(std::nullopt, nullptr, [&](const Notification& n) { seen.push_back(n); });
    DefaultMeetingsChangedNotifier(center).meetingsChanged();
    DefaultMeetingNotifier(center).meetingCompleted(TranscriptionId{"t-1"});
    LectureNotesNotifier(center).meetingCompleted(TranscriptionId{"t-2"});
    DefaultMeetingDeletionNotifier(center).meetingDeleted(TranscriptionId{"t-3"}, 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, "tembra.meetingsChanged");
    EXPECT_TRUE(seen[0].userInfo.empty());
    EXPECT_EQ(seen[1].name, "tembra.navigateToSummary");
    EXPECT_EQ(seen[1].userInfo.at("transcriptionId"), NotificationValue(std::string("t-1")));
    EXPECT_EQ(seen[2].name, "tembra.navigateToLectureNotes");
    EXPECT_EQ(seen[3].name, "tembra.meetingDeleted");
    EXPECT_EQ(seen[3].userInfo.at("pendingCount"), NotificationValue(std::int64_t{0}));
    EXPECT_EQ(seen[3].object, nullptr);
}

TEST(PreviewMeetingDependenciesTest, InertPortsAndScriptedSummary) {
    MockSummaryGenerating mock(SummaryOutcome::completed("t-1"));
    EXPECT_EQ(Async::blockOn([&] { return mock.generate("t-7"); }),
              SummaryOutcome::completed("t-7"));
    mock.setOutcome(SummaryOutcome::failed({SummaryError::Cause::transient, true}));
    EXPECT_EQ(Async::blockOn([&] { return mock.generate("t-7"); }),
              SummaryOutcome::failed({SummaryError::Cause::transient, true}));
    EXPECT_EQ(mock.callCount(), 2);

    InertEventResolver resolver;
    EXPECT_EQ(Async::blockOn([&] { return resolver.resolveQuickRecord(std::nullopt); }).title,
              "Quick recording");
    EXPECT_THROW(Async::blockOn([&] {
                     return resolver.resolve(CalendarEventRef::sourceKey("sub", "remote"));
                 }),
                 MeetingSessionStartError);
    EXPECT_EQ(Async::blockOn([&] { return resolver.resolve(CalendarEventRef::local("e1")); }).id,
              "e1");
}

}  // namespace meeting_flow_rules_test
}  // namespace TembraCore
