#include "TembraApp/LiveMeeting/MeetingProximityMonitor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Async/Channel.h"
#include "TembraCore/People/PersonNotifying.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraApp::meeting_proximity_monitor_test {

using TembraCore::AutoRecordSubject;
using TembraCore::MeetingDetectionMode;
using TembraCore::MeetingDetectionSurface;
using TembraCore::UpcomingEvent;

class FakeWake final : public SystemWakeSource {
  public:
    explicit FakeWake(bool& cancelled) : cancelled_(cancelled) {}
    void cancel() override { cancelled_ = true; }

  private:
    bool& cancelled_;
};

struct StartRequest {
    AutoRecordSubject subject;
    RecordEntryPoint entryPoint;
};

// The monitor on virtual time over a calendar, preferences, consent and recording control the test
// sets; the wall clock follows the virtual clock from a fixed day.
struct MonitorRig {
    Async::ManualClock clock;
    std::int64_t dayMs = 1'760'000'000'000;
    MeetingDetectionMode mode = MeetingDetectionMode::prompt;
    std::vector<UpcomingEvent> events;
    TembraCore::ConsentDecision consent = TembraCore::ConsentDecision::allow();
    bool recording = false;
    bool startsSucceed = true;
    bool stopEndsRecording = true;
    std::optional<TembraCore::CalendarSourceKey> inFlight;
    // While set, event reads wait for a value on `readGate`.
    bool holdReads = false;
    Async::Channel<int> readGate;
    int reads = 0;
    int consentPreviews = 0;
    int countdownsOpened = 0;
    int stops = 0;
    std::vector<StartRequest> starts;
    std::vector<std::optional<DetectionToastPresentation>> shown;
    std::function<void()> wake;
    bool wakeCancelled = false;
    TembraCore::NotificationCenter notifications;
    std::shared_ptr<MeetingProximityMonitor> monitor;

    MonitorRig() {
        MeetingProximityMonitor::Dependencies deps;
        deps.upcomingEvents =
            [this](double seconds, std::int64_t fromMs) -> Async::Task<std::vector<UpcomingEvent>> {
            ++reads;
            EXPECT_EQ(seconds, 7800.0);
            EXPECT_EQ(fromMs, nowMs() - 600000);
            if (holdReads)
                co_await readGate.next();
            co_return events;
        };
        deps.preferences = [this]() -> Async::Task<TembraCore::MeetingDetectionPreferences> {
            TembraCore::MeetingDetectionPreferences preferences;
            preferences.mode = mode;
            co_return preferences;
        };
        deps.armedEventIds = [](std::vector<std::string>) -> Async::Task<std::set<std::string>> {
            co_return std::set<std::string>{};
        };
        deps.isMeetingsModeEnabled = [] { return true; };
        deps.isRecording = [this] { return recording; };
        deps.isRecordStartSuppressed = [] { return false; };
        deps.signalCandidate = [] { return std::optional<TembraCore::MeetingSignalCandidate>(); };
        deps.previewConsent = [this](std::string) -> Async::Task<TembraCore::ConsentDecision> {
            ++consentPreviews;
            co_return consent;
        };
        deps.startRecording = [this](AutoRecordSubject subject,
                                     RecordEntryPoint entry) -> Async::Task<bool> {
            starts.push_back({subject, entry});
            if (startsSucceed)
                recording = true;
            co_return startsSucceed;
        };
        deps.inFlightMeeting = [this] { return inFlight; };
        deps.currentRecordingTitle = [] { return std::optional<std::string>("Standup"); };
        deps.stopRecording = [this]() -> Async::Task<void> {
            ++stops;
            if (stopEndsRecording)
                recording = false;
            co_return;
        };
        deps.recordedMeetingKeys = [](std::vector<TembraCore::CalendarSourceKey>)
            -> Async::Task<std::set<TembraCore::CalendarSourceKey>> {
            co_return std::set<TembraCore::CalendarSourceKey>{};
        };
        deps.present = [this](std::optional<DetectionToastPresentation> presentation) {
            shown.push_back(std::move(presentation));
        };
        deps.onCountdownOpened = [this] { ++countdownsOpened; };
        deps.now = [this] { return nowMs(); };
        deps.clock = &clock;
        deps.startWakeSource = [this](std::function<void()> handler) {
            wake = std::move(handler);
            return std::unique_ptr<SystemWakeSource>(std::make_unique<FakeWake>(wakeCancelled));
        };
        deps.notifications = &notifications;
        monitor = std::make_shared<MeetingProximityMonitor>(std::move(deps));
    }
    ~MonitorRig() {
        monitor->stop();
        settle();
    }

    std::int64_t nowMs() const {
        return dayMs + std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
    }
    void settle() { Async::MainActor::executor().runPending(); }
    std::int64_t pass() {
        auto handle =
            Async::spawn(Async::MainActor::executor(), [this] { return monitor->evaluate(); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        return handle.get();
    }
    void advanceTo(std::chrono::milliseconds at) { clock.advanceTo(Async::Clock::Instant(at)); }
    // Moves virtual time in the ticker's steps while it runs, up to `until`.
    void runTicker(std::chrono::milliseconds until) {
        while (clock.now() < Async::Clock::Instant(until)) {
            settle();
            if (clock.pendingTimers() == 0)
                break;
            clock.advance(std::chrono::milliseconds(100));
            settle();
        }
        settle();
    }
    // An event with another attendee, starting `startsInMs` after the day's start.
    UpcomingEvent meeting(std::string id, std::int64_t startsInMs) const {
        UpcomingEvent event;
        event.id = std::move(id);
        event.title = "Design review";
        event.startsAtMs = dayMs + startsInMs;
        event.endsAtMs = event.startsAtMs + 3'600'000;
        event.candidateFacts.hasNonSelfAttendees = true;
        event.sourceKey = TembraCore::CalendarSourceKey::source("sub-1", event.id);
        return event;
    }
    const DetectionToastPresentation* last() const {
        return shown.empty() || !shown.back() ? nullptr : &*shown.back();
    }
};

TEST(MeetingProximityMonitor, PromptsFromThirtySecondsBeforeAnEventAndADeclineQuietsIt) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    rig.events = {rig.meeting("evt-1", 60'000)};

    EXPECT_EQ(rig.pass(), 5000);  // the next start is within a minute
    rig.advanceTo(std::chrono::milliseconds(29'999));
    rig.pass();
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_FALSE(rig.last());

    rig.advanceTo(std::chrono::milliseconds(30'000));
    rig.pass();
    ASSERT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::prompt);
    const auto* prompt = rig.last();
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(std::holds_alternative<DetectionToastKind::Prompt>(prompt->kind.value));
    EXPECT_EQ(prompt->title, "Design review");
    EXPECT_EQ(prompt->startMs, rig.events[0].startsAtMs);
    EXPECT_EQ(prompt->endMs, rig.events[0].endsAtMs);
    EXPECT_EQ(rig.consentPreviews, 0);  // only an automatic start asks consent ahead

    prompt->onDecline();
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_FALSE(rig.last());
    EXPECT_TRUE(rig.monitor->snoozes().isSnoozed("event:evt-1", rig.nowMs()));
    rig.pass();
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_TRUE(rig.starts.empty());

    const std::string text = log.text();
    EXPECT_NE(text.find("detection: surface raised kind=calendarPrompt"), std::string::npos);
    EXPECT_NE(text.find("detection: candidate declined — quiet until its window closes"),
              std::string::npos);
}

TEST(MeetingProximityMonitor, AutoStartCountsDownOnceAndStartsTheRecordingWhenItElapses) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    rig.mode = MeetingDetectionMode::autoStart;
    rig.events = {rig.meeting("evt-1", 0)};

    rig.pass();
    ASSERT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::countdown);
    ASSERT_TRUE(rig.last());
    EXPECT_EQ(rig.last()->kind.value,
              (DetectionToastKind{DetectionToastKind::Countdown{5, 0.0}}.value));
    // A second pass keeps the running countdown: no second consent preview, no second opening.
    rig.pass();
    EXPECT_EQ(rig.countdownsOpened, 1);
    EXPECT_EQ(rig.consentPreviews, 1);

    rig.runTicker(std::chrono::milliseconds(1000));
    ASSERT_TRUE(rig.last());
    EXPECT_EQ(rig.last()->kind.value,
              (DetectionToastKind{DetectionToastKind::Countdown{4, 0.2}}.value));
    rig.runTicker(std::chrono::milliseconds(6000));
    ASSERT_EQ(rig.starts.size(), 1u);
    EXPECT_EQ(rig.starts[0].subject, AutoRecordSubject::calendar("evt-1"));
    EXPECT_EQ(rig.starts[0].entryPoint, RecordEntryPoint::detectionCalendar);
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_FALSE(rig.last());

    // While the recording comes up, passes stay quiet; once it runs nothing is offered.
    rig.recording = false;
    rig.pass();
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    rig.recording = true;
    rig.pass();
    EXPECT_EQ(rig.starts.size(), 1u);
    EXPECT_EQ(rig.countdownsOpened, 1);
    EXPECT_NE(log.text().find("detection: countdown elapsed — starting recording"),
              std::string::npos);
}

TEST(MeetingProximityMonitor, ConsentAskTurnsTheCountdownIntoAPromptAndARefusedStartIsSnoozed) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    rig.mode = MeetingDetectionMode::autoStart;
    rig.consent = TembraCore::ConsentDecision::ask({});
    rig.events = {rig.meeting("evt-1", 0)};

    rig.pass();
    rig.pass();
    ASSERT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::prompt);
    EXPECT_EQ(rig.countdownsOpened, 0);
    const std::string text = log.text();
    const std::string downgraded = "detection: auto-start downgraded to prompt by consent";
    const auto first = text.find(downgraded);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(downgraded, first + 1), std::string::npos);

    rig.startsSucceed = false;
    ASSERT_TRUE(rig.last());
    rig.last()->onRecord();
    rig.settle();
    ASSERT_EQ(rig.starts.size(), 1u);
    EXPECT_TRUE(rig.monitor->snoozes().isSnoozed("event:evt-1", rig.nowMs()));
    rig.pass();  // the refused start dropped the guard; the snooze keeps the prompt away
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_NE(log.text().find("detection: start refused at the gate — quiet until its window "
                              "closes"),
              std::string::npos);
}

TEST(MeetingProximityMonitor, AHandoverStopsTheRecordingThenStartsTheNextMeeting) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    rig.events = {rig.meeting("evt-now", -600'000), rig.meeting("evt-next", 10'000)};
    rig.recording = true;
    rig.inFlight = rig.events[0].sourceKey;

    rig.pass();
    ASSERT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::handover);
    EXPECT_EQ(rig.monitor->attendedEventIds(), (std::set<std::string>{"evt-next"}));
    ASSERT_TRUE(rig.last());
    EXPECT_EQ(rig.last()->kind.value,
              (DetectionToastKind{DetectionToastKind::Handover{"Standup"}}.value));

    rig.last()->onRecord();
    rig.settle();
    EXPECT_EQ(rig.stops, 1);
    ASSERT_EQ(rig.starts.size(), 1u);
    EXPECT_EQ(rig.starts[0].subject, AutoRecordSubject::calendar("evt-next"));
    EXPECT_EQ(rig.starts[0].entryPoint, RecordEntryPoint::detectionHandover);
    // The meeting left behind is not offered again.
    EXPECT_TRUE(rig.monitor->snoozes().isSnoozed("event:evt-now", rig.nowMs()));
    EXPECT_NE(log.text().find("detection: handover switching"), std::string::npos);
}

TEST(MeetingProximityMonitor, ARecordingThatDoesNotStopAbortsTheHandover) {
    TembraCore::Testing::LogCapture log;
    MonitorRig rig;
    rig.events = {rig.meeting("evt-now", -600'000), rig.meeting("evt-next", 10'000)};
    rig.recording = true;
    rig.stopEndsRecording = false;
    rig.inFlight = rig.events[0].sourceKey;

    rig.pass();
    ASSERT_TRUE(rig.last());
    rig.last()->onRecord();
    rig.settle();
    EXPECT_EQ(rig.stops, 1);
    EXPECT_TRUE(rig.starts.empty());
    EXPECT_EQ(rig.monitor->surface().kind, MeetingDetectionSurface::Kind::hidden);
    EXPECT_NE(log.text().find("detection: handover switch aborted — the recording did not stop"),
              std::string::npos);
}

TEST(MeetingProximityMonitor, OverlappingPassesRunExactlyOneMoreAndModeOffReadsNothing) {
    MonitorRig rig;
    rig.holdReads = true;
    auto first =
        Async::spawn(Async::MainActor::executor(), [&rig] { return rig.monitor->evaluate(); });
    Async::MainActor::executor().runUntil([&] { return rig.reads == 1; });
    EXPECT_EQ(rig.pass(), 60000);
    EXPECT_EQ(rig.pass(), 60000);
    EXPECT_EQ(rig.reads, 1);

    rig.holdReads = false;
    rig.readGate.yield(1);
    Async::MainActor::executor().runUntil([&] { return first.isFinished() && rig.reads == 2; });
    rig.settle();
    EXPECT_EQ(rig.reads, 2);

    rig.mode = MeetingDetectionMode::off;
    EXPECT_EQ(rig.pass(), 60000);
    EXPECT_EQ(rig.reads, 2);
}

TEST(MeetingProximityMonitor, WakeAndCalendarSyncEachRunAPassUntilStopped) {
    MonitorRig rig;
    rig.monitor->start();
    rig.monitor->start();  // a second start adds no second loop
    Async::MainActor::executor().runUntil([&] { return rig.reads == 1; });
    rig.notifications.post(std::string(TembraCore::calendarSyncCompletedNotification));
    Async::MainActor::executor().runUntil([&] { return rig.reads == 2; });
    ASSERT_TRUE(rig.wake);
    rig.wake();
    Async::MainActor::executor().runUntil([&] { return rig.reads == 3; });

    rig.monitor->stop();
    EXPECT_TRUE(rig.wakeCancelled);
    rig.notifications.post(std::string(TembraCore::calendarSyncCompletedNotification));
    rig.settle();
    EXPECT_EQ(rig.reads, 3);
    EXPECT_FALSE(rig.monitor->isStarted());
}

}  // namespace TembraApp::meeting_proximity_monitor_test
