#include "TembraApp/LiveMeeting/AutoStopMonitor.h"

#include <gtest/gtest.h>

#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::auto_stop_monitor_test {

using TembraCore::CaptureSource;

// A recording whose both legs went quiet at `quietSinceMs`, on virtual time: the wall clock is the
// virtual clock from a fixed day.
struct MonitorRig {
    Async::ManualClock clock;
    std::int64_t dayMs = 1'760'000'000'000;
    std::int64_t quietSinceMs = dayMs;
    bool recording = true;
    bool enabled = true;
    std::int64_t windowSeconds = 300;
    int stops = 0;
    int audibilityReads = 0;
    std::vector<std::optional<AutoStopToastPresentation>> shown;
    std::shared_ptr<AutoStopMonitor> monitor;

    MonitorRig() {
        AutoStopMonitor::Dependencies deps;
        deps.preferences = [this]() -> Async::Task<TembraCore::MeetingDetectionPreferences> {
            TembraCore::MeetingDetectionPreferences preferences;
            preferences.autoStopEnabled = enabled;
            preferences.autoStopSilenceWindow.seconds = windowSeconds;
            co_return preferences;
        };
        deps.isRecording = [this] { return recording; };
        deps.isPaused = [] { return false; };
        deps.captureRegister = [] { return CaptureRegister::meeting; };
        deps.audioSnapshots = [] { return std::vector<TembraCore::AudioActivitySnapshot>{}; };
        deps.audibility = [this]() -> Async::Task<TembraCore::CaptureAudibilitySnapshot> {
            ++audibilityReads;
            TembraCore::CaptureAudibilitySnapshot snapshot;
            snapshot.liveSources = {CaptureSource::mic, CaptureSource::system};
            snapshot.lastAudibleAtMs = {{CaptureSource::mic, quietSinceMs},
                                        {CaptureSource::system, quietSinceMs}};
            snapshot.sessionStartedAtMs = dayMs;
            co_return snapshot;
        };
        deps.stopRecording = [this]() -> Async::Task<void> {
            ++stops;
            recording = false;
            co_return;
        };
        deps.turnOffAutoStop = [] {};
        deps.present = [this](std::optional<AutoStopToastPresentation> presentation) {
            shown.push_back(std::move(presentation));
        };
        deps.now = [this] {
            return dayMs +
                   std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
        };
        deps.currentRecordingTitle = [] { return std::optional<std::string>("Standup"); };
        deps.presentMainWindow = [] {};
        deps.clock = &clock;
        monitor = std::make_shared<AutoStopMonitor>(std::move(deps));
    }
    ~MonitorRig() {
        monitor->stop();
        settle();
    }

    void settle() { Async::MainActor::executor().runPending(); }
    std::int64_t pass() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return monitor->evaluate(); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        return handle.get();
    }
    void advanceTo(std::chrono::milliseconds at) {
        const auto target = Async::Clock::Instant(at);
        clock.advanceTo(target);
    }
    // Moves virtual time in the countdown's steps while its timer runs.
    void runCountdown(std::chrono::milliseconds until) {
        while (clock.now() < Async::Clock::Instant(until)) {
            settle();
            if (clock.pendingTimers() == 0)
                break;
            clock.advance(std::chrono::milliseconds(100));
            for (int i = 0; i < 100 && clock.pendingTimers() == 0; ++i) {
                settle();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        settle();
    }
    const AutoStopToastKind* lastKind() const {
        return shown.empty() || !shown.back() ? nullptr : &shown.back()->kind;
    }
};

TEST(AutoStopMonitor, OffersAtHalfAndAtTheFullWindowThenStopsOnceAfterTheCountdown) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    EXPECT_EQ(rig.pass(), AutoStopMonitor::recordingPassMs);
    EXPECT_FALSE(rig.lastKind());

    rig.advanceTo(std::chrono::seconds(150));
    rig.pass();
    ASSERT_TRUE(rig.lastKind());
    const auto* advisory = std::get_if<AutoStopToastKind::Advisory>(&rig.lastKind()->value);
    ASSERT_TRUE(advisory);
    EXPECT_EQ(advisory->silenceSeconds, 150);

    rig.advanceTo(std::chrono::seconds(300));
    rig.pass();
    ASSERT_TRUE(rig.lastKind());
    const auto* terminal = std::get_if<AutoStopToastKind::Terminal>(&rig.lastKind()->value);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->countdown.secondsRemaining, 30);
    EXPECT_EQ(terminal->countdown.progress, 0.0);
    EXPECT_EQ(terminal->reason, (AutoStopToastReason{AutoStopToastReason::Silence{300}}));

    // A pass during the countdown keeps its fire time.
    rig.runCountdown(std::chrono::seconds(310));
    rig.pass();
    EXPECT_EQ(rig.stops, 0);
    rig.runCountdown(std::chrono::seconds(331));
    EXPECT_EQ(rig.stops, 1);
    EXPECT_TRUE(rig.monitor->hasConfirmation());
    ASSERT_TRUE(rig.lastKind());
    EXPECT_EQ(rig.lastKind()->value,
              (AutoStopToastKind{AutoStopToastKind::Stopped{"Standup"}}.value));

    // Nothing more for this recording; the stopped card goes after its 8 s.
    rig.pass();
    EXPECT_EQ(rig.stops, 1);
    rig.clock.advance(std::chrono::seconds(9));
    rig.settle();
    for (int i = 0; i < 200 && rig.monitor->hasConfirmation(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.settle();
    }
    EXPECT_FALSE(rig.monitor->hasConfirmation());

    const std::string text = log.text();
    EXPECT_NE(text.find("detection: auto-stop advisory shown (dual-silence)"), std::string::npos);
    EXPECT_NE(text.find("detection: auto-stop offering to stop (dual-silence)"), std::string::npos);
    EXPECT_NE(text.find("detection: auto-stop elapsed — stopping recording"), std::string::npos);
    EXPECT_NE(text.find("detection: auto-stop sees no meeting app to watch yet"),
              std::string::npos);
}

TEST(AutoStopMonitor, AShortWindowSkipsTheAdvisoryAndDisabledReadsNoAudibility) {
    MonitorRig rig;
    rig.windowSeconds = 90;
    rig.advanceTo(std::chrono::seconds(60));
    rig.pass();
    EXPECT_FALSE(rig.lastKind());
    rig.advanceTo(std::chrono::seconds(90));
    rig.pass();
    ASSERT_TRUE(rig.lastKind());
    const auto* terminal = std::get_if<AutoStopToastKind::Terminal>(&rig.lastKind()->value);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->reason, (AutoStopToastReason{AutoStopToastReason::Silence{90}}));

    // The user keeps recording: the offer goes and stays away while nothing is heard.
    rig.shown.back()->onKeepRecording();
    EXPECT_FALSE(rig.lastKind());
    rig.pass();
    EXPECT_FALSE(rig.lastKind());

    MonitorRig disabled;
    disabled.enabled = false;
    disabled.advanceTo(std::chrono::seconds(600));
    disabled.pass();
    EXPECT_EQ(disabled.audibilityReads, 0);
    EXPECT_FALSE(disabled.lastKind());
}

}  // namespace TembraApp::auto_stop_monitor_test
