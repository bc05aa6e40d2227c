#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TembraCore/Audio/CaptureAudibility.h"
#include "TembraCore/Audio/CaptureInterruptionPolicy.h"
#include "TembraCore/Audio/CaptureStarvationWatchdog.h"
#include "TembraCore/Audio/FrameDropCounter.h"
#include "TembraCore/Audio/MicRebuildPolicy.h"
#include "TembraCore/Audio/MicSilenceDetector.h"
#include "TembraCore/Audio/RMSLevelMeter.h"

using namespace TembraCore;

namespace {

std::vector<float> constant(float value, std::size_t count = 160) {
    return std::vector<float>(count, value);
}

}  // namespace

TEST(CaptureAudibility, AudibleFromMinusFiftyDBFSByTheChunksMean) {
    struct Case {
        std::vector<float> samples;
        bool audible;
    };
    std::vector<float> spike(1000, 0.0f);
    spike[0] = 0.05f;  // a -26 dBFS peak, but about -56 dBFS over the chunk
    const std::vector<Case> cases = {
        {{0.01f}, true},             // -40 dBFS
        {{0.001f}, false},           // -60 dBFS
        {constant(0.0056f), true},   // about -45
        {constant(0.0018f), false},  // about -55
        {constant(0.0f), false},
        {{}, false},
        {{std::numeric_limits<float>::quiet_NaN()}, false},
        {spike, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureAudibility::isAudible(c.samples), c.audible) << c.samples.size();
}

TEST(CaptureAudibilitySnapshot, SilenceCountsFromTheLastAudibleChunkOrTheSessionStart) {
    CaptureAudibilitySnapshot snapshot{{CaptureSource::mic}, {}, 1000};
    EXPECT_EQ(snapshot.silentForMs(CaptureSource::mic, 4000), 3000);
    EXPECT_EQ(snapshot.silentForMs(CaptureSource::system, 4000), std::nullopt);
    snapshot.lastAudibleAtMs[CaptureSource::mic] = 3500;
    EXPECT_EQ(snapshot.silentForMs(CaptureSource::mic, 4000), 500);
    EXPECT_EQ(snapshot.silentForMs(CaptureSource::mic, 3000), 0);  // the wall clock went back
    for (CaptureSource leg : allCaptureSources)
        EXPECT_EQ(CaptureAudibilitySnapshot::empty().silentForMs(leg, 4000), std::nullopt);
}

TEST(CaptureInterruptionPolicy, OnlyAnInterruptionPauseIsLiftedAndNotInTheBackground) {
    using Policy = CaptureInterruptionPolicy::Action;
    using Flow = CaptureInterruptionPolicy::FlowFact;
    using Event = CaptureInterruptionEvent;
    using R = Event::ResumptionRecommendation;
    const auto interrupted = Flow::paused(PauseReason::interruption);
    struct Case {
        Event event;
        Flow flow;
        bool background;
        bool allowsBackground;
        Policy action;
    };
    const std::vector<Case> cases = {
        {Event::of(Event::Kind::began), Flow::recording(), false, false,
         Policy::flushThenPause(PauseReason::interruption)},
        {Event::of(Event::Kind::began), Flow::paused(PauseReason::user), false, false,
         Policy::none()},
        {Event::of(Event::Kind::mediaServicesReset), Flow::recording(), true, false,
         Policy::flushThenPause(PauseReason::interruption)},
        {Event::of(Event::Kind::activationRefused), Flow::other(), false, false, Policy::none()},
        {Event::ended(true), interrupted, false, false, Policy::resume()},
        {Event::ended(true), interrupted, true, false, Policy::none()},
        {Event::ended(true), interrupted, true, true, Policy::resume()},
        {Event::ended(true), Flow::paused(PauseReason::thermal), false, false, Policy::none()},
        {Event::ended(false), interrupted, false, false, Policy::none()},
        {Event::ended(std::nullopt), interrupted, false, false, Policy::none()},
        {Event::resumptionRecommended(R::shouldResume), interrupted, false, false,
         Policy::resume()},
        {Event::resumptionRecommended(R::shouldResume), Flow::recording(), false, false,
         Policy::none()},
        {Event::resumptionRecommended(R::shouldNotResume), interrupted, false, false,
         Policy::none()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            CaptureInterruptionPolicy::decide(c.event, c.flow, c.background, c.allowsBackground),
            c.action)
            << c.event.logDescription() << " background=" << c.background;
    }
}

TEST(CaptureInterruptionPolicy, LogTexts) {
    using Event = CaptureInterruptionEvent;
    EXPECT_EQ(Event::ended(true).logDescription(), "ended(shouldResume=1)");
    EXPECT_EQ(Event::ended(false).logDescription(), "ended(shouldResume=0)");
    EXPECT_EQ(Event::ended(std::nullopt).logDescription(), "ended(shouldResume=-)");
    EXPECT_EQ(Event::resumptionRecommended(Event::ResumptionRecommendation::shouldNotResume)
                  .logDescription(),
              "resumptionRecommended(doNotResume)");
    EXPECT_EQ(Event::of(Event::Kind::becameInactive).logDescription(), "becameInactive");
    EXPECT_EQ(CaptureInterruptionPolicy::Action::flushThenPause(PauseReason::transcriptionFailed)
                  .logDescription(),
              "flushThenPause(transcriptionFailed)");
    EXPECT_EQ(CaptureInterruptionPolicy::Action::resume().logDescription(), "resume");
    EXPECT_NE(Event::ended(std::nullopt), Event::ended(false));
}

TEST(RMSLevelMeter, MeasuresAndNormalisesAboveTheFloor) {
    EXPECT_EQ(RMSLevelMeter::dBFS(std::vector<float>{}), std::nullopt);
    EXPECT_EQ(RMSLevelMeter::dBFS(constant(0.0f)), std::nullopt);
    EXPECT_FLOAT_EQ(*RMSLevelMeter::dBFS(constant(1.0f)), 0.0f);
    EXPECT_NEAR(*RMSLevelMeter::dBFS(constant(0.5f)), -6.02f, 0.01f);
    EXPECT_EQ(RMSLevelMeter::normalizedLevel(constant(0.001f), -50), 0.0f);
    EXPECT_NEAR(RMSLevelMeter::normalizedLevel(constant(0.056234f), -50), 0.5f, 0.001f);
    EXPECT_EQ(RMSLevelMeter::normalizedLevel(constant(1.0f), -50), 1.0f);
    EXPECT_EQ(RMSLevelMeter::normalizedLevel(constant(2.0f), -50), 1.0f);
}

TEST(RMSLevelMeter, RisesByAttackAndFallsByRelease) {
    RMSLevelMeter meter(-50, 0.5f, 0.15f);
    EXPECT_FLOAT_EQ(meter.update(constant(1.0f)), 0.5f);
    EXPECT_FLOAT_EQ(meter.update(constant(1.0f)), 0.75f);
    EXPECT_FLOAT_EQ(meter.update(constant(1.0f)), 0.875f);
    EXPECT_FLOAT_EQ(meter.update({}), 0.74375f);

    RMSLevelMeter clamped(-50, 1.5f, -0.2f);
    EXPECT_EQ(clamped.attack(), 1.0f);
    EXPECT_EQ(clamped.release(), 0.0f);
    EXPECT_EQ(clamped.update(constant(1.0f)), 1.0f);
    EXPECT_EQ(clamped.update(constant(0.0f)), 1.0f);
}

TEST(AECDefault, StoredValueWinsAndMissingMeansTheFallback) {
    EXPECT_EQ(AECDefault::key, "tembra.transcription.aec");
    EXPECT_TRUE(AECDefault::resolve(std::nullopt, true));
    EXPECT_FALSE(AECDefault::resolve(false, true));
    EXPECT_TRUE(AECDefault::resolve(true, false));
}

TEST(CaptureStarvationWatchdog, RestartsThreeTimesThenGivesUp) {
    using Action = CaptureStarvationWatchdog::Action;
    CaptureStarvationWatchdog watchdog;
    struct Step {
        std::int64_t now;
        std::optional<Action> action;
    };
    const std::vector<Step> steps = {
        {12999, std::nullopt},
        {13000, Action::restart(1, 3000)},
        {15999, std::nullopt},
        {16000, Action::restart(2, 3000)},
        {19000, Action::restart(3, 3000)},
        {22000, Action::giveUp(3, 3000)},
        {40000, std::nullopt},
    };
    for (const auto& step : steps)
        EXPECT_EQ(watchdog.evaluate(step.now, 10000), step.action) << step.now;
    EXPECT_TRUE(watchdog.hasGivenUp());
}

TEST(CaptureStarvationWatchdog, ReportsRecoveryOnceAndRefillsTheBudgetAfterAHealthyRun) {
    using Action = CaptureStarvationWatchdog::Action;
    CaptureStarvationWatchdog watchdog;
    EXPECT_EQ(watchdog.evaluate(13000, 10000), Action::restart(1, 3000));
    EXPECT_EQ(watchdog.evaluate(14000, 13500), Action::recovered(1));
    EXPECT_EQ(watchdog.evaluate(15000, 14900), std::nullopt);

    auto stalledSoon = watchdog;
    EXPECT_EQ(stalledSoon.evaluate(18000, 14900), Action::restart(2, 3100));

    EXPECT_EQ(watchdog.evaluate(43000, 42900), std::nullopt);  // healthy: count reset silently
    EXPECT_EQ(watchdog.consecutiveRestarts(), 0);
    EXPECT_EQ(watchdog.evaluate(46000, 42900), Action::restart(1, 3100));
}

TEST(CaptureStarvationWatchdog, EdgeConfigurations) {
    using Action = CaptureStarvationWatchdog::Action;
    CaptureStarvationWatchdog noBudget({3000, 0, 30000});
    EXPECT_EQ(noBudget.evaluate(13000, 10000), Action::giveUp(0, 3000));

    CaptureStarvationWatchdog normal;
    EXPECT_EQ(normal.evaluate(5000, 10000), std::nullopt);  // clock earlier than the chunk
    CaptureStarvationWatchdog zeroWindow({0, 3, 30000});
    EXPECT_EQ(zeroWindow.evaluate(5000, 10000), Action::restart(1, 0));
}

TEST(CaptureStarvationWatchdog, MonotonicClockStartsAtZero) {
    const auto clock = CaptureStarvationWatchdog::monotonicMillisecondsClock();
    const auto first = clock();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 50);
    EXPECT_GE(clock(), first);
}

TEST(MicRebuildPolicy, DecisionTable) {
    using O = MicBindingObservation;
    using D = MicRebuildDecision;
    const std::optional<std::uint32_t> none;
    struct Case {
        O observation;
        D decision;
    };
    const std::vector<Case> cases = {
        {O::chosen(none, none, none), D::none},
        {O::chosen(none, 42u, none), D::deviceChanged},
        {O::chosen(42u, 42u, 42u), D::none},
        {O::chosen(42u, 42u, none), D::none},
        {O::chosen(42u, 42u, 43u), D::engineLeftChosenDevice},
        {O::osDefault(none, 42u), D::deviceChanged},
        {O::osDefault(42u, 42u), D::none},
        {O::osDefault(42u, 43u), D::deviceChanged},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(MicRebuildPolicy::decide(cases[i].observation), cases[i].decision) << i;
        EXPECT_EQ(MicRebuildPolicy::needsRebuild(cases[i].observation),
                  cases[i].decision != D::none);
    }
}

TEST(MicSilenceDetector, LatchesAfterTheSilenceWindowAndRecoversAfterTheRecoveryWindow) {
    using Event = MicSilenceDetector::Event;
    // One tick is one millisecond.
    MicSilenceDetector detector(-90, -80, 45, 1, [](std::uint64_t t) { return t / 1000.0; });
    EXPECT_EQ(detector.observe(-95.0f, 0), std::nullopt);
    EXPECT_EQ(detector.observe(std::nullopt, 20000), std::nullopt);  // no level keeps it silent
    EXPECT_EQ(detector.observe(-90.0f, 44999), std::nullopt);        // at the floor is silent
    EXPECT_EQ(detector.observe(-95.0f, 45000), Event::silenceDetected);
    EXPECT_EQ(detector.observe(-95.0f, 50000), std::nullopt);

    EXPECT_EQ(detector.observe(-70.0f, 60000), std::nullopt);
    EXPECT_EQ(detector.observe(-85.0f, 60500), std::nullopt);  // breaks the loud run
    EXPECT_EQ(detector.observe(-70.0f, 61000), std::nullopt);
    EXPECT_EQ(detector.observe(std::nullopt, 61500), std::nullopt);  // so does a missing level
    EXPECT_EQ(detector.observe(-80.0f, 61600), std::nullopt);  // at the recovery floor: not loud
    EXPECT_EQ(detector.observe(-70.0f, 62000), std::nullopt);
    EXPECT_EQ(detector.observe(-70.0f, 63000), Event::recovered);
    EXPECT_FALSE(detector.isLatched());
}

TEST(MicSilenceDetector, EarlierHostTimeRestartsTheRunAndFloorsAreOrdered) {
    MicSilenceDetector detector(-90, -95, 45, 1, [](std::uint64_t t) { return t / 1000.0; });
    EXPECT_EQ(detector.recoveryFloorDB(), -90.0f);
    EXPECT_EQ(detector.observe(-95.0f, 50000), std::nullopt);
    EXPECT_EQ(detector.observe(-95.0f, 10000), std::nullopt);  // restarted at 10 s
    EXPECT_EQ(detector.observe(-95.0f, 54999), std::nullopt);
    EXPECT_EQ(detector.observe(-95.0f, 55000), MicSilenceDetector::Event::silenceDetected);
}

TEST(FrameDropCounter, CountsChannelDropsAndClaimsTheReportOnce) {
    FrameDropCounter counter("mic-raw");
    EXPECT_FALSE(counter.claimFirstReport());
    Async::Channel<int> channel(Async::BufferingPolicy::bufferingNewest(1));
    counter.yield(1, channel);
    EXPECT_EQ(counter.dropped(), 0);
    counter.yield(2, channel);
    EXPECT_EQ(counter.dropped(), 1);
    EXPECT_TRUE(counter.claimFirstReport());
    counter.recordDrop();
    EXPECT_FALSE(counter.claimFirstReport());
    EXPECT_EQ(counter.dropped(), 2);
    EXPECT_EQ(counter.label(), "mic-raw");
}
