#include <gtest/gtest.h>

#include "TembraApp/tests/LiveMeeting/LiveMeetingRig.h"
#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"
#include "TembraCore/MeetingFlow/RecoveryStores.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::live_meeting_end_to_end_test {

using LiveMeetingTesting::MeetingAudio;
using LiveMeetingTesting::PipelineRig;
using TembraCore::CaptureMode;
using TembraCore::MeetingFlowCoordinator;

// Both legs and every recording, whatever preflight would say about system audio here.
class DualStreamPreflight final : public TembraCore::PreflightAssembling {
  public:
    Async::Task<TembraCore::PreflightResult> assemble(TembraCore::ResolvedMeetingEvent) override {
        TembraCore::PreflightResult result;
        result.captureMode = CaptureMode::dualStream;
        co_return result;
    }
};

// The account's own calendar resolves the quick recordings, whose rows the session writes.
std::shared_ptr<MeetingFlowCoordinator> coordinatorOver(
    PipelineRig& rig, std::shared_ptr<TembraCore::RecoveryStoring> recovery = nullptr) {
    auto deps = TembraCore::PreviewMeetingDependencies::make();
    deps.resolver = rig.resolver;
    deps.session = std::make_shared<QuickRecordSession>(rig.pipeline, rig.resolver);
    deps.preflight = std::make_shared<DualStreamPreflight>();
    if (recovery)
        deps.recovery = std::move(recovery);
    return std::make_shared<MeetingFlowCoordinator>(std::move(deps));
}

std::size_t positionOf(const std::string& text, const std::string& line, std::size_t from) {
    const auto at = text.find(line, from);
    return at == std::string::npos ? std::string::npos : at + line.size();
}

// A quick recording from the coordinator through the real pipeline: both capture legs, echo
// cancellation, the scripted Whisper decodes, diarization, and rows in the account file. The stop
// keeps the last second played on each leg, and the recording ends complete.
TEST(LiveMeetingEndToEnd, QuickRecordingOfBothLegsEndsCompleteWithTheLastWords) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    TembraCore::Testing::LogCapture log;
    PipelineRig rig(server);
    const MeetingAudio audio(rig.folder.path());
    const auto coordinator = coordinatorOver(rig);

    rig.onMain([pipeline = rig.pipeline] { return pipeline->warmUpModel(); });
    EXPECT_TRUE(rig.pipeline->isModelResident());
    rig.onMain([coordinator] {
        return coordinator->startMeeting(TembraCore::MeetingOrigin::quickRecord("Standup"));
    });
    ASSERT_EQ(coordinator->flowState().kind(), TembraCore::MeetingFlowState::Kind::recording)
        << log.text();
    const auto transcriptionId = coordinator->activeSession()->transcriptionId;
    const std::int64_t startedMs = rig.store.transcriptions.fetch(transcriptionId.rawValue)
                                       ->startedAtMs.value_or(LiveMeetingTesting::wallMs());
    rig.playMeeting(audio);
    EXPECT_GT(rig.feed->rows.peek().size(), 0u);
    rig.onMain([coordinator] { return coordinator->stopMeeting(); });
    rig.runFor(std::chrono::milliseconds(200));

    const std::string text = log.text();
    std::size_t at = 0;
    for (const char* edge :
         {"flow idle → validating", "flow validating → recording", "flow recording → stopping",
          "flow stopping → summarizing", "flow summarizing → completed"}) {
        at = positionOf(text, edge, at);
        ASSERT_NE(at, std::string::npos) << edge << "\n" << text;
    }
    EXPECT_NE(text.find("beginSession reusing warm model id=whisper-base"), std::string::npos);
    EXPECT_NE(text.find("beginSession diarization active (per-session consumer minted)"),
              std::string::npos);
    EXPECT_NE(text.find("aec — peakErleDB="), std::string::npos);
    EXPECT_EQ(text.find("streamEndedUnexpectedly"), std::string::npos);
    EXPECT_EQ(rig.scripted.loads->load(), 1);

    const auto row = rig.store.transcriptions.fetch(transcriptionId.rawValue);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, "completed");
    ASSERT_TRUE(row->calendarEventId);
    const auto event = rig.calendar.event(*row->calendarEventId);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, "Standup");
    EXPECT_TRUE(event->isVirtual);
    const auto segments = rig.store.segments.segments(transcriptionId.rawValue);
    // Where the last second played lies on the recording's clock, with the sound server's own
    // latency allowed for.
    const std::int64_t lastSecondFromMs = rig.playedUntilMs - 400 - startedMs - 1000 - 500;
    for (const std::string leg : {"mic", "system"}) {
        const bool covered = std::any_of(segments.begin(), segments.end(), [&](const auto& s) {
            return s.speaker == leg && s.endMs && *s.endMs >= lastSecondFromMs;
        });
        std::string ends;
        for (const auto& s : segments) {
            if (s.speaker == leg)
                ends += " " + std::to_string(s.startMs.value_or(-1)) + "-" +
                        std::to_string(s.endMs.value_or(-1));
        }
        EXPECT_TRUE(covered) << leg << " has no segment reaching " << lastSecondFromMs << ":"
                             << ends;
    }
    // The feed keeps the finished transcript until the next recording subscribes, but reads no
    // more; the interim lines are gone.
    EXPECT_FALSE(rig.feed->rows.peek().empty());
    EXPECT_FALSE(rig.feed->isSubscribed());
    EXPECT_FALSE(rig.feed->isAwaitingNextSegment.peek());
    EXPECT_TRUE(rig.interim->interim.peek().empty());
    EXPECT_EQ(rig.spine->elapsedSeconds.peek(), 0);
    EXPECT_FALSE(rig.pipeline->isSessionRunning());

    // A sign-out after the stop cannot reach the finished recording.
    rig.onMain([pipeline = rig.pipeline] { return pipeline->cancelSession(); });
    const auto afterSignOut = rig.store.transcriptions.fetch(transcriptionId.rawValue);
    ASSERT_TRUE(afterSignOut);
    EXPECT_EQ(afterSignOut->state, "completed");
}

// Words spoken while the recording is paused never reach the transcript; those after the resume do.
TEST(LiveMeetingEndToEnd, NothingCapturedWhilePausedIsTranscribed) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    PipelineRig rig(server);
    const MeetingAudio audio(rig.folder.path());
    const auto coordinator = coordinatorOver(rig);
    rig.onMain([coordinator] {
        return coordinator->startMeeting(TembraCore::MeetingOrigin::quickRecord(std::nullopt));
    });
    ASSERT_EQ(coordinator->flowState().kind(), TembraCore::MeetingFlowState::Kind::recording);
    const auto transcriptionId = coordinator->activeSession()->transcriptionId;
    const std::int64_t startedMs =
        rig.store.transcriptions.fetch(transcriptionId.rawValue)->startedAtMs.value_or(0);

    rig.runFor(std::chrono::milliseconds(500));
    rig.onMain([coordinator] { return coordinator->pauseMeeting(TembraCore::PauseReason::user); });
    ASSERT_EQ(coordinator->flowState().kind(), TembraCore::MeetingFlowState::Kind::paused);
    const std::int64_t pausedFromMs = LiveMeetingTesting::wallMs() - startedMs;
    rig.playMeeting(audio);
    const std::int64_t pausedUntilMs = LiveMeetingTesting::wallMs() - startedMs;
    rig.onMain([coordinator] { return coordinator->resumeMeeting(); });
    ASSERT_EQ(coordinator->flowState().kind(), TembraCore::MeetingFlowState::Kind::recording);
    rig.playMeeting(audio);
    rig.onMain([coordinator] { return coordinator->stopMeeting(); });

    const auto segments = rig.store.segments.segments(transcriptionId.rawValue);
    EXPECT_FALSE(segments.empty());
    for (const auto& segment : segments) {
        const bool insidePause =
            *segment.startMs > pausedFromMs + 300 && *segment.endMs < pausedUntilMs - 300;
        EXPECT_FALSE(insidePause) << *segment.text << " " << *segment.startMs;
    }
    const bool afterResume = std::any_of(segments.begin(), segments.end(), [&](const auto& s) {
        return *s.startMs >= pausedUntilMs - 500;
    });
    EXPECT_TRUE(afterResume);
}

// Signing out mid-recording discards it and leaves nothing running; quitting mid-recording keeps
// it for the next launch, which offers to recover it.
TEST(LiveMeetingEndToEnd, SignOutLeavesNothingLiveAndTerminationIsOfferedForRecovery) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    PipelineRig rig(server);
    const MeetingAudio audio(rig.folder.path());
    const auto recovery = std::make_shared<TembraCore::InMemoryRecoveryStore>();

    const auto signedOut = coordinatorOver(rig, recovery);
    rig.onMain([signedOut] {
        return signedOut->startMeeting(TembraCore::MeetingOrigin::quickRecord(std::nullopt));
    });
    ASSERT_EQ(signedOut->flowState().kind(), TembraCore::MeetingFlowState::Kind::recording);
    const auto discarded = signedOut->activeSession()->transcriptionId;
    rig.playMeeting(audio);
    rig.onMain([signedOut] { return signedOut->tearDownForSignOut(); });
    EXPECT_FALSE(rig.pipeline->isSessionRunning());
    EXPECT_FALSE(rig.store.transcriptions.fetch(discarded.rawValue));
    EXPECT_TRUE(rig.store.segments.segments(discarded.rawValue).empty());
    EXPECT_FALSE(Async::blockOn([&] { return rig.captureManager->resolvedMode(); }));
    EXPECT_FALSE(Async::blockOn([&] { return recovery->load(); }));

    const auto quitting = coordinatorOver(rig, recovery);
    rig.onMain([quitting] {
        return quitting->startMeeting(TembraCore::MeetingOrigin::quickRecord(std::nullopt));
    });
    ASSERT_EQ(quitting->flowState().kind(), TembraCore::MeetingFlowState::Kind::recording);
    const auto kept = quitting->activeSession()->transcriptionId;
    rig.playMeeting(audio);
    rig.onMain([quitting] { return quitting->tearDownForTermination(); });
    EXPECT_FALSE(rig.pipeline->isSessionRunning());
    const auto row = rig.store.transcriptions.fetch(kept.rawValue);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, "recording");
    EXPECT_FALSE(rig.store.segments.segments(kept.rawValue).empty());

    const auto nextLaunch = coordinatorOver(rig, recovery);
    rig.onMain([nextLaunch] { return nextLaunch->checkRecovery(); });
    ASSERT_EQ(nextLaunch->flowState().kind(), TembraCore::MeetingFlowState::Kind::recoveryPrompt);
}

}  // namespace TembraApp::live_meeting_end_to_end_test
