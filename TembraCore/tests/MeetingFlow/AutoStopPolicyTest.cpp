#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/MeetingFlow/AutoStopPolicy.h"

namespace TembraCore {
namespace auto_stop_policy_test {

using D = AutoStopDecision;
using Change = AutoStopSurfaceChange;

constexpr std::int64_t kStart = 1'000'000;  // capture session start, ms

// Recording, enabled, both legs live and audible at `audibleAtMs`; no application adopted.
AutoStopPolicy::Input recording(std::int64_t now, std::int64_t audibleAtMs) {
    AutoStopPolicy::Input input;
    input.now = now;
    input.isEnabled = true;
    input.isRecording = true;
    input.audibility.sessionStartedAtMs = kStart;
    input.audibility.liveSources = {CaptureSource::mic, CaptureSource::system};
    input.audibility.lastAudibleAtMs = {{CaptureSource::mic, audibleAtMs},
                                        {CaptureSource::system, audibleAtMs}};
    return input;
}

D terminalSilence(std::int64_t now) {
    return D::offering(AutoStopTrigger::dualSilence(), AutoStopStage::terminal(now + 30'000));
}
D advisory() {
    return D::offering(AutoStopTrigger::dualSilence(), AutoStopStage::advisory());
}
D appQuit(const std::string& id, std::int64_t now) {
    return D::offering(AutoStopTrigger::applicationQuit(id), AutoStopStage::terminal(now + 30'000));
}

TEST(AutoStopAssociationTrackerTest, AdoptsTheBestMicrophoneAppAndFollowsIt) {
    using S = AudioActivitySnapshot;
    AutoStopAssociationTracker tracker;
    EXPECT_EQ(tracker.observe(std::vector<S>{{"us.zoom.xos", false, true, false}}, 10),
              AutoStopAssociationTracker::Event::none);
    EXPECT_FALSE(tracker.bundleId);

    // No trust-tier rule here: a browser behind other windows still counts; tier beats name.
    EXPECT_EQ(AutoStopAssociationTracker::bestMicApp(
                  std::vector<S>{{"com.google.Chrome", true, false, false}}),
              "com.google.Chrome");
    EXPECT_EQ(
        AutoStopAssociationTracker::bestMicApp(std::vector<S>{
            {"com.google.Chrome", true, false, false}, {"com.hnc.Discord", true, false, false}}),
        "com.hnc.Discord");
    EXPECT_EQ(
        AutoStopAssociationTracker::bestMicApp(std::vector<S>{
            {"us.zoom.xos", true, false, false}, {"com.microsoft.teams", true, false, false}}),
        "com.microsoft.teams");
    EXPECT_FALSE(
        AutoStopAssociationTracker::bestMicApp(std::vector<S>{{"org.example", true, true, true}}));

    EXPECT_EQ(tracker.observe(std::vector<S>{{"us.zoom.xos", true, false, false}}, 20),
              AutoStopAssociationTracker::Event::adopted);
    EXPECT_EQ(tracker.bundleId, "us.zoom.xos");
    EXPECT_EQ(tracker.lastSeenAtMs, 20);

    // Output alone keeps it present; another app never replaces it.
    EXPECT_EQ(tracker.observe(std::vector<S>{{"us.zoom.xos", false, true, false},
                                             {"com.microsoft.teams", true, true, false}},
                              30),
              AutoStopAssociationTracker::Event::none);
    EXPECT_EQ(tracker.bundleId, "us.zoom.xos");
    EXPECT_EQ(tracker.lastSeenAtMs, 30);
    tracker.observe(std::vector<S>{{"us.zoom.xos", false, false, false}}, 40);
    EXPECT_EQ(tracker.lastSeenAtMs, 30);

    EXPECT_EQ(AutoStopAssociationTracker::activeBundleIds(std::vector<S>{
                  {"a", true, false, false}, {"b", false, true, false}, {"c", false, false, true}}),
              (std::set<std::string>{"a", "b"}));
}

TEST(AutoStopPolicyTest, Decisions) {
    const std::int64_t now = kStart + 1'000'000;
    struct Case {
        const char* name;
        AutoStopPolicy::Input input;
        D expected;
    };
    auto with = [](AutoStopPolicy::Input input, auto change) {
        change(input);
        return input;
    };
    const auto silent400 = recording(now, now - 400'000);  // past the 300 s window
    const auto zoomGone = [&](std::int64_t unseenMs) {
        return with(recording(now, now), [&](auto& i) {
            i.associatedBundleId = "us.zoom.xos";
            i.appLastSeenAtMs = now - unseenMs;
        });
    };
    const std::vector<Case> cases = {
        {"disabled", with(silent400, [](auto& i) { i.isEnabled = false; }), D::none()},
        {"not recording", with(silent400, [](auto& i) { i.isRecording = false; }), D::none()},
        {"paused", with(silent400, [](auto& i) { i.isPaused = true; }), D::none()},
        {"stop requested", with(silent400, [](auto& i) { i.hasRequestedStop = true; }), D::none()},
        {"audible", recording(now, now - 1'000), D::none()},
        {"silent past window", silent400, terminalSilence(now)},
        {"silent exactly the window", recording(now, now - 300'000), terminalSilence(now)},
        {"silent half the window", recording(now, now - 150'000), advisory()},
        {"silent just under half", recording(now, now - 149'999), D::none()},
        {"shortest leg decides",
         with(
             silent400,
             [&](auto& i) { i.audibility.lastAudibleAtMs[CaptureSource::system] = now - 200'000; }),
         advisory()},
        {"non-live leg ignored for silence",
         with(silent400,
              [&](auto& i) {
                  i.audibility.liveSources = {CaptureSource::mic};
                  i.audibility.lastAudibleAtMs[CaptureSource::system] = now;
              }),
         terminalSilence(now)},
        {"never audible counts from session start",
         with(recording(now, 0),
              [&](auto& i) {
                  i.audibility.lastAudibleAtMs.clear();
                  i.now = kStart + 300'000;
              }),
         terminalSilence(kStart + 300'000)},
        {"no session", with(silent400, [](auto& i) { i.audibility.sessionStartedAtMs.reset(); }),
         D::none()},
        {"90 s window: no advisory at 45 s",
         with(recording(now, now - 45'000), [](auto& i) { i.silenceWindow = {90}; }), D::none()},
        {"90 s window: terminal at 90 s",
         with(recording(now, now - 90'000), [](auto& i) { i.silenceWindow = {90}; }),
         terminalSilence(now)},
        {"120 s window: advisory at 60 s",
         with(recording(now, now - 60'000), [](auto& i) { i.silenceWindow = {120}; }), advisory()},
        {"veto with no audio after it",
         with(silent400, [&](auto& i) { i.vetoedAtMs = now - 10'000; }), D::none()},
        {"veto before the last audio",
         with(silent400, [&](auto& i) { i.vetoedAtMs = now - 500'000; }), terminalSilence(now)},
        {"advisory retired, nothing since",
         with(recording(now, now - 200'000),
              [&](auto& i) { i.advisoryRetiredAtMs = now - 10'000; }),
         D::none()},
        {"advisory retired, terminal still comes",
         with(silent400, [&](auto& i) { i.advisoryRetiredAtMs = now - 10'000; }),
         terminalSilence(now)},
        {"advisory retired before the last audio",
         with(recording(now, now - 200'000),
              [&](auto& i) { i.advisoryRetiredAtMs = now - 300'000; }),
         advisory()},
        {"app unseen 29,999 ms", zoomGone(29'999), D::none()},
        {"app unseen 30,000 ms", zoomGone(30'000), appQuit("us.zoom.xos", now)},
        {"app still active",
         with(zoomGone(60'000), [](auto& i) { i.activeBundleIds = {"us.zoom.xos"}; }), D::none()},
        {"app gone beats silence",
         with(zoomGone(60'000),
              [&](auto& i) { i.audibility = recording(now, now - 400'000).audibility; }),
         appQuit("us.zoom.xos", now)},
        {"app vetoed after last seen",
         with(zoomGone(60'000), [&](auto& i) { i.vetoedAtMs = now - 50'000; }), D::none()},
        {"app vetoed before last seen",
         with(zoomGone(60'000), [&](auto& i) { i.vetoedAtMs = now - 70'000; }),
         appQuit("us.zoom.xos", now)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutoStopPolicy::decide(c.input), c.expected);
    }
}

TEST(AutoStopPolicyTest, VetoHoldsUntilFreshEvidence) {
    // Veto at 100,000 with the app last seen at 90,000; both legs last audible at 95,000.
    auto input = recording(100'000, 95'000);
    input.associatedBundleId = "us.zoom.xos";
    input.appLastSeenAtMs = 90'000;
    input.vetoedAtMs = 100'000;
    input.silenceWindow = {60};
    for (std::int64_t t : {100'000, 119'999, 200'000}) {
        input.now = t;
        EXPECT_EQ(AutoStopPolicy::decide(input), D::none()) << t;
    }
    // Seen again at 120,000 and not after: the quit offer may come back 30 s later.
    input.appLastSeenAtMs = 120'000;
    input.now = 149'999;
    EXPECT_EQ(AutoStopPolicy::decide(input), D::none());
    input.now = 150'000;
    EXPECT_EQ(AutoStopPolicy::decide(input), appQuit("us.zoom.xos", 150'000));

    // Silence needs a leg audible after the veto.
    auto silence = recording(500'000, 95'000);
    silence.vetoedAtMs = 100'000;
    EXPECT_EQ(AutoStopPolicy::decide(silence), D::none());
    silence.audibility.lastAudibleAtMs[CaptureSource::mic] = 100'001;
    silence.audibility.liveSources = {CaptureSource::system};
    EXPECT_EQ(AutoStopPolicy::decide(silence), terminalSilence(500'000));
}

TEST(AutoStopPolicyTest, SilenceReadingAndSeconds) {
    const std::int64_t now = kStart + 500'000;
    auto input = recording(now, now - 400'000);
    input.audibility.lastAudibleAtMs[CaptureSource::system] = now + 5'000;  // clock skew
    EXPECT_EQ(AutoStopPolicy::silenceReading(input), (AutoStopPolicy::SilenceReading{0, 2}));
    input.audibility.liveSources = {CaptureSource::mic};
    EXPECT_EQ(AutoStopPolicy::silenceReading(input), (AutoStopPolicy::SilenceReading{400'000, 1}));
    input.audibility.sessionStartedAtMs.reset();
    EXPECT_EQ(AutoStopPolicy::silenceReading(input), std::nullopt);

    const auto silence = AutoStopTrigger::dualSilence();
    const auto quit = AutoStopTrigger::applicationQuit("us.zoom.xos");
    const auto terminal = AutoStopStage::terminal(1);
    const auto early = AutoStopStage::advisory();
    struct Case {
        AutoStopTrigger trigger;
        AutoStopStage stage;
        std::int64_t windowSeconds;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {silence, terminal, 300, 300}, {silence, early, 300, 150},
        {silence, early, 121, 60},     {silence, early, 119, std::nullopt},
        {silence, terminal, 90, 90},   {quit, terminal, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        input.silenceWindow = {c.windowSeconds};
        EXPECT_EQ(AutoStopPolicy::silenceSeconds(c.trigger, c.stage, input), c.expected)
            << c.windowSeconds;
    }
}

TEST(AutoStopSurfaceReducerTest, ReducesAndNamesTheChange) {
    using Surface = AutoStopSurface;
    const auto silence = AutoStopTrigger::dualSilence();
    const auto zoom = AutoStopTrigger::applicationQuit("us.zoom.xos");
    const auto teams = AutoStopTrigger::applicationQuit("com.microsoft.teams");
    const auto adv = AutoStopStage::advisory();
    const auto at = [](std::int64_t f) { return AutoStopStage::terminal(f); };
    struct Case {
        const char* name;
        Surface current;
        D decision;
        Surface next;
        Change change;
    };
    const std::vector<Case> cases = {
        {"hidden stays", Surface::hidden(), D::none(), Surface::hidden(), Change::unchanged},
        {"offer closes", Surface::offering(silence, adv), D::none(), Surface::hidden(),
         Change::closed},
        {"advisory opens", Surface::hidden(), D::offering(silence, adv),
         Surface::offering(silence, adv), Change::advisoryOpened},
        {"terminal opens", Surface::hidden(), D::offering(zoom, at(5)),
         Surface::offering(zoom, at(5)), Change::terminalOpened},
        {"advisory repeats", Surface::offering(silence, adv), D::offering(silence, adv),
         Surface::offering(silence, adv), Change::unchanged},
        {"advisory to terminal", Surface::offering(silence, adv), D::offering(silence, at(9)),
         Surface::offering(silence, at(9)), Change::terminalOpened},
        {"terminal back to advisory", Surface::offering(silence, at(9)), D::offering(silence, adv),
         Surface::offering(silence, adv), Change::advisoryOpened},
        {"running fire time stays", Surface::offering(silence, at(9)), D::offering(silence, at(20)),
         Surface::offering(silence, at(9)), Change::unchanged},
        {"another app replaces", Surface::offering(zoom, at(9)), D::offering(teams, at(20)),
         Surface::offering(teams, at(20)), Change::terminalOpened},
        {"silence replaces app", Surface::offering(zoom, at(9)), D::offering(silence, adv),
         Surface::offering(silence, adv), Change::advisoryOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface next = AutoStopSurfaceReducer::reduce(c.current, c.decision);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(AutoStopSurfaceReducer::change(c.current, next), c.change);
    }
    EXPECT_FALSE(Surface::hidden().isOffering());
    EXPECT_TRUE(Surface::offering(silence, adv).isOffering());
}

TEST(AutoStopCountdownTest, RoundsUpAndFiresAtTheFireTime) {
    struct Case {
        std::int64_t fireAt, now, seconds;
    };
    for (const Case& c : std::vector<Case>{{10'000, 5'999, 5},
                                           {10'000, 6'000, 4},
                                           {10'000, 9'999, 1},
                                           {10'000, 10'000, 0},
                                           {10'000, 20'000, 0}}) {
        EXPECT_EQ(AutoStopCountdown::secondsRemaining(c.fireAt, c.now), c.seconds) << c.now;
    }
    const auto terminal =
        AutoStopSurface::offering(AutoStopTrigger::dualSilence(), AutoStopStage::terminal(10'000));
    const auto early =
        AutoStopSurface::offering(AutoStopTrigger::dualSilence(), AutoStopStage::advisory());
    EXPECT_EQ(AutoStopCountdown::secondsRemaining(6'000, terminal), 4);
    EXPECT_EQ(AutoStopCountdown::secondsRemaining(6'000, early), std::nullopt);
    EXPECT_EQ(AutoStopCountdown::secondsRemaining(6'000, AutoStopSurface::hidden()), std::nullopt);
    EXPECT_FALSE(AutoStopCountdown::isDue(9'999, terminal));
    EXPECT_TRUE(AutoStopCountdown::isDue(10'000, terminal));
    EXPECT_FALSE(AutoStopCountdown::isDue(1'000'000, early));
}

TEST(AutoStopSilenceWindowTest, StoredTextPresetsAndTextForm) {
    struct Case {
        std::optional<std::string> stored;
        std::int64_t seconds;
    };
    for (const Case& c : std::vector<Case>{{"90", 90},
                                           {"+90", 90},
                                           {"30", 30},
                                           {"1800", 1800},
                                           {"29", 300},
                                           {"2000", 300},
                                           {"abc", 300},
                                           {"", 300},
                                           {" 90", 300},
                                           {std::nullopt, 300}}) {
        EXPECT_EQ(AutoStopSilenceWindow::fromStoredValue(c.stored).seconds, c.seconds)
            << c.stored.value_or("<none>");
    }
    EXPECT_EQ(std::vector<std::int64_t>(std::begin(AutoStopSilenceWindow::presets),
                                        std::end(AutoStopSilenceWindow::presets)),
              (std::vector<std::int64_t>{60, 120, 300}));
    for (std::int64_t preset : AutoStopSilenceWindow::presets)
        EXPECT_TRUE(AutoStopSilenceWindow{preset}.isPreset());
    EXPECT_EQ(AutoStopSilenceWindow{90}.text(), "90");
}

}  // namespace auto_stop_policy_test
}  // namespace TembraCore
