#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Audio/DualStreamCaptureManager.h"
#include "TembraCore/Audio/MockAppNapPrevention.h"
#include "TembraCore/Audio/MockAudioCaptureManager.h"
#include "TembraCore/Audio/MockSystemAudioCaptureEngine.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"
#include "TembraCore/tests/Database/MigrationTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;
using namespace std::chrono_literals;

// The whole file lives in its own namespace: its helpers' names are common ones.
namespace dual_stream_capture_manager_test {

using Kind = CaptureDegradation::Kind;
using MicOutcome = MockAudioCaptureManager::StartOutcome;
using SystemOutcome = MockSystemAudioCaptureEngine::StartOutcome;

constexpr std::uint64_t anchorTicks = 5000;

// A manager over scripted legs on virtual time. Each session gets the next prepared microphone.
struct Harness {
    explicit Harness(std::shared_ptr<SystemAudioCaptureEngine> engine,
                     std::vector<std::shared_ptr<MockAudioCaptureManager>> mics = {})
        : mics(std::move(mics)), system(std::move(engine)) {
        DualStreamCaptureManager::Configuration configuration;
        configuration.micFactory = [this](DualStreamCaptureManager::AnchorProvider anchor) {
            anchors.push_back(anchor());
            return this->mics.at(factoryCalls++);
        };
        configuration.systemEngine = system;
        configuration.appNap = nap;
        configuration.clock = [] { return anchorTicks; };
        configuration.nowMs = [this] { return wallMs.load(); };
        configuration.monotonicMs = [this] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
        };
        configuration.sleepClock = &clock;
        manager = DualStreamCaptureManager::make(std::move(configuration));
    }

    DualCaptureStreams start(CaptureMode mode) {
        return await([this, mode] { return manager->start(mode); });
    }
    void stop() {
        await([this] { return manager->stop(); });
    }
    std::optional<CaptureDegradation> degradation() {
        return await([this] { return manager->degradation(); });
    }
    std::optional<CaptureMode> resolvedMode() {
        return await([this] { return manager->resolvedMode(); });
    }
    CaptureAudibilitySnapshot snapshot() {
        return await([this] { return manager->audibilitySnapshot(); });
    }
    void setPaused(bool paused) {
        await([this, paused] { return manager->setPaused(paused); });
    }
    // On to the next whole second of virtual time (where the supervision sleepers wake), returning
    // once every sleeper is asleep again.
    void tick(std::size_t sleepers = 1) {
        waitForTimers(clock, sleepers);
        clock.advanceTo(std::chrono::floor<std::chrono::seconds>(clock.now()) + 1s);
        waitForTimers(clock, sleepers);
    }

    Async::ManualClock clock;
    std::vector<std::shared_ptr<MockAudioCaptureManager>> mics;
    std::shared_ptr<SystemAudioCaptureEngine> system;
    std::shared_ptr<MockAppNapPrevention> nap = std::make_shared<MockAppNapPrevention>();
    std::atomic<std::int64_t> wallMs{1'000'000};
    int factoryCalls = 0;
    std::vector<std::uint64_t> anchors;
    std::shared_ptr<DualStreamCaptureManager> manager;
};

std::shared_ptr<MockAudioCaptureManager> openMic(
    std::vector<std::optional<CaptureDegradation>> degradations = {},
    MicOutcome outcome = MicOutcome::success) {
    return std::make_shared<MockAudioCaptureManager>(outcome, std::vector<CapturedSamples>{},
                                                     std::vector<float>{}, std::move(degradations),
                                                     true, true);
}

std::shared_ptr<MockSystemAudioCaptureEngine> openSystem(
    SystemOutcome outcome = SystemOutcome::success,
    std::optional<CaptureDegradation> lastDegradation = std::nullopt) {
    return std::make_shared<MockSystemAudioCaptureEngine>(
        SystemAudioTier::coreAudioTap, outcome, std::vector<CapturedSamples>{},
        std::vector<float>{}, lastDegradation, true);
}

template <class Condition>
void waitUntil(Condition condition) {
    while (!condition())
        std::this_thread::sleep_for(200us);
}

TEST(DualStreamCaptureManager, FailedSystemLegFallsBackToMicOnly) {
    LogCapture log;
    auto mic = openMic();
    auto system = openSystem(SystemOutcome::hardFailure);
    Harness h(system, {mic});
    auto streams = h.start(CaptureMode::dualStream);
    EXPECT_EQ(h.resolvedMode(), CaptureMode::micOnly);
    EXPECT_EQ(h.degradation(), CaptureDegradation::systemAudioUnavailable(true));
    EXPECT_EQ(h.anchors, std::vector<std::uint64_t>{anchorTicks});
    EXPECT_EQ(await([&] { return h.manager->syncAnchor(); }), anchorTicks);
    h.stop();
    EXPECT_EQ(drain(streams.samples).size(), 0u);
    const auto text = log.text();
    const std::string line = "dual-stream: system audio unavailable — running mic-only";
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
    EXPECT_EQ(h.resolvedMode(), std::nullopt);
}

TEST(DualStreamCaptureManager, MicrophoneConditionOutranksTheFallback) {
    auto mic = openMic({CaptureDegradation::of(Kind::micProducingSilence)});
    Harness h(openSystem(SystemOutcome::hardFailure), {mic});
    auto streams = h.start(CaptureMode::dualStream);
    EXPECT_EQ(nextOf(streams.degradations),
              std::optional(CaptureDegradation::of(Kind::micProducingSilence)));
    EXPECT_EQ(h.degradation(), CaptureDegradation::of(Kind::micProducingSilence));
    h.stop();
}

TEST(DualStreamCaptureManager, SystemOnlyNeverMakesAMicrophone) {
    auto system = openSystem(SystemOutcome::success, CaptureDegradation::of(Kind::blackHoleOnly));
    Harness h(system);
    auto streams = h.start(CaptureMode::systemOnly);
    EXPECT_EQ(h.factoryCalls, 0);
    EXPECT_EQ(h.resolvedMode(), CaptureMode::systemOnly);
    EXPECT_EQ(h.degradation(), CaptureDegradation::of(Kind::micUnavailable));
    EXPECT_EQ(nextOf(streams.interruptions), std::nullopt);
    h.stop();
}

TEST(DualStreamCaptureManager, MicOnlyLeavesTheSystemEngineAloneUntilStop) {
    auto system = openSystem();
    Harness h(system, {openMic()});
    h.start(CaptureMode::micOnly);
    EXPECT_EQ(system->startCount(), 0);
    EXPECT_EQ(h.degradation(), std::nullopt);
    h.stop();
    EXPECT_EQ(system->stopCount(), 1);
    EXPECT_EQ(h.nap->beginCount(), 1);
    EXPECT_EQ(h.nap->endCount(), 1);
}

TEST(DualStreamCaptureManager, FailedMicrophoneStartEndsTheNapAndRethrows) {
    auto system = openSystem();
    Harness h(system, {openMic({}, MicOutcome::micDenied)});
    try {
        h.start(CaptureMode::dualStream);
        ADD_FAILURE() << "start succeeded";
    } catch (const TembraError& error) {
        EXPECT_EQ(error, TembraError(TembraError::Audio::microphonePermissionDenied));
    }
    EXPECT_EQ(system->startCount(), 0);
    EXPECT_EQ(h.nap->endCount(), 1);
    EXPECT_FALSE(await([&] { return h.nap->isActive(); }));
    EXPECT_EQ(h.resolvedMode(), std::nullopt);
}

TEST(DualStreamCaptureManager, FailedSystemOnlyStartRethrows) {
    Harness h(openSystem(SystemOutcome::hardFailure));
    EXPECT_THROW(h.start(CaptureMode::systemOnly), TembraError);
    EXPECT_EQ(h.nap->endCount(), 1);
}

TEST(DualStreamCaptureManager, PausedChunksAndLevelsAreCountedNotForwarded) {
    auto mic = openMic();
    auto system = openSystem();
    Harness h(system, {mic});
    auto streams = h.start(CaptureMode::dualStream);

    h.setPaused(true);
    h.setPaused(true);
    EXPECT_EQ(mic->suspendCount(), 1);
    EXPECT_EQ(system->suspendCount(), 1);
    mic->emitSamples(chunk(CaptureSource::mic, 1));
    mic->emitSamples(chunk(CaptureSource::mic, 2));
    system->emitSamples(chunk(CaptureSource::system, 3));
    mic->emitLevel(0.7f);
    waitUntil([&] {
        return h.manager->pausedSampleDrops() ==
                   std::map<CaptureSource, int>{{CaptureSource::mic, 2},
                                                {CaptureSource::system, 1}} &&
               h.manager->pausedLevelDrops() ==
                   std::map<CaptureSource, int>{{CaptureSource::mic, 1}};
    });

    h.wallMs = 2'000'000;
    h.setPaused(false);
    h.setPaused(false);
    EXPECT_EQ(mic->resumeCount(), 1);
    EXPECT_EQ(system->resumeCount(), 1);
    const auto snapshot = h.snapshot();
    EXPECT_EQ(snapshot.lastAudibleAtMs,
              (std::map<CaptureSource, std::int64_t>{{CaptureSource::mic, 2'000'000},
                                                     {CaptureSource::system, 2'000'000}}));

    mic->emitSamples(chunk(CaptureSource::mic, 4));
    EXPECT_EQ(nextOf(streams.samples), chunk(CaptureSource::mic, 4));
    mic->emitLevel(0.2f);
    EXPECT_EQ(nextOf(streams.levels), (std::map<CaptureSource, float>{{CaptureSource::mic, 0.2f}}));
    h.stop();
}

TEST(DualStreamCaptureManager, StalledMicrophoneIsRestartedThenGivenUp) {
    LogCapture log;
    auto mic = openMic();
    Harness h(openSystem(), {mic});
    auto streams = h.start(CaptureMode::micOnly);

    for (int second = 1; second <= 3; ++second)
        h.tick();
    EXPECT_EQ(mic->restartStalledCount(), 1);

    // Chunks flow again after the restart: one recovery line at the next check.
    h.clock.advance(500ms);
    mic->emitSamples(chunk(CaptureSource::mic, 9));
    EXPECT_TRUE(nextOf(streams.samples));
    h.tick();  // 4 s

    // Silent for good: restarts at 7 s and 10 s, given up at 13 s.
    for (int second = 5; second <= 13; ++second)
        h.tick();
    EXPECT_EQ(mic->restartStalledCount(), 3);
    EXPECT_EQ(mic->endStalledLegCount(), 1);
    EXPECT_EQ(nextOf(streams.legEndings), CaptureSource::mic);
    EXPECT_EQ(nextOf(streams.degradations),
              std::optional(CaptureDegradation::of(Kind::micUnavailable)));
    EXPECT_TRUE(h.snapshot().liveSources.empty());

    h.tick();  // no verdict once the leg is dead
    EXPECT_EQ(mic->endStalledLegCount(), 1);
    h.stop();

    const auto text = log.text();
    for (const char* line :
         {"capture starvation: the mic leg delivered no frames for 3.0s — restarting it "
          "(attempt 1 of 3)",
          "capture starvation: the mic leg is delivering frames again after 1 restart(s)",
          "capture starvation: the mic leg delivered no frames for 3.5s — restarting it "
          "(attempt 2 of 3)",
          "capture starvation: the mic leg delivered no frames for 3.0s after 3 restart(s) — "
          "ending the leg",
          "dual-stream: the mic capture leg ended mid-session — reporting it and retiring the "
          "channel"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(DualStreamCaptureManager, NoStarvationVerdictWhilePaused) {
    auto mic = openMic();
    Harness h(openSystem(), {mic});
    h.start(CaptureMode::micOnly);
    h.setPaused(true);
    for (int second = 1; second <= 5; ++second)
        h.tick();
    EXPECT_EQ(mic->restartStalledCount(), 0);
    // Resuming re-arms the watchdog: a full window from the resume.
    h.setPaused(false);
    h.tick();
    h.tick();
    EXPECT_EQ(mic->restartStalledCount(), 0);
    h.tick();
    EXPECT_EQ(mic->restartStalledCount(), 1);
    h.stop();
}

TEST(DualStreamCaptureManager, SystemLegEndingMidSessionIsReported) {
    auto system = std::make_shared<MockSystemAudioCaptureEngine>(
        SystemAudioTier::coreAudioTap, SystemOutcome::success,
        std::vector<CapturedSamples>{chunk(CaptureSource::system, 1)});
    Harness h(system, {openMic()});
    auto streams = h.start(CaptureMode::dualStream);
    EXPECT_EQ(nextOf(streams.samples), chunk(CaptureSource::system, 1));
    EXPECT_EQ(nextOf(streams.legEndings), CaptureSource::system);
    EXPECT_EQ(nextOf(streams.degradations),
              std::optional(CaptureDegradation::systemAudioUnavailable(true)));
    EXPECT_EQ(h.snapshot().liveSources, std::set<CaptureSource>{CaptureSource::mic});
    h.stop();
    EXPECT_EQ(h.snapshot(), CaptureAudibilitySnapshot::empty());
}

TEST(DualStreamCaptureManager, UnchangedCombinedDegradationSendsNothing) {
    auto mic = openMic({CaptureDegradation::of(Kind::deviceChanged),
                        CaptureDegradation::of(Kind::deviceChanged), std::nullopt});
    Harness h(openSystem(), {mic});
    auto streams = h.start(CaptureMode::micOnly);
    EXPECT_EQ(nextOf(streams.degradations),
              std::make_optional(std::optional(CaptureDegradation::of(Kind::deviceChanged))));
    // The repeated report changes nothing; the clearing one sends none.
    EXPECT_EQ(nextOf(streams.degradations),
              std::make_optional(std::optional<CaptureDegradation>()));
    h.stop();
    EXPECT_EQ(nextOf(streams.degradations), std::nullopt);
}

TEST(DualStreamCaptureManager, StopForwardsTheLegsLastChunksBeforeEndingTheStream) {
    auto mic = openMic();
    Harness h(openSystem(), {mic});
    auto streams = h.start(CaptureMode::micOnly);
    constexpr int count = 500;
    for (int i = 0; i < count; ++i)
        mic->emitSamples(chunk(CaptureSource::mic, static_cast<std::uint64_t>(i)));
    h.stop();
    const auto forwarded = drain(streams.samples);
    ASSERT_EQ(forwarded.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(forwarded.back().hostTime, static_cast<std::uint64_t>(count - 1));
}

// A system leg whose stream outlives stop(), as a misbehaving platform adapter's might.
class StuckSystemEngine final : public SystemAudioCaptureEngine {
  public:
    Async::Task<SystemAudioTier> probeTier() override { co_return SystemAudioTier::coreAudioTap; }
    Async::Task<SystemCaptureStreams> start(std::uint64_t) override { co_return streams; }
    Async::Task<void> stop() override { co_return; }
    Async::Task<void> suspend() override { co_return; }
    Async::Task<void> resume() override { co_return; }
    Async::Task<std::optional<SystemAudioTier>> activeTier() override { co_return std::nullopt; }
    Async::Task<std::optional<CaptureDegradation>> lastDegradation() override {
        co_return std::nullopt;
    }
    SystemCaptureStreams streams;
};

TEST(DualStreamCaptureManager, StopWaitsForTheDrainOnlyWithinItsBound) {
    auto engine = std::make_shared<StuckSystemEngine>();
    Harness h(engine, {openMic()});
    auto streams = h.start(CaptureMode::dualStream);
    auto stopping = Async::spawn(Async::ThreadPool::shared(), [&h] { return h.manager->stop(); });
    // Virtual time runs on in small steps until stop() gives up on the stuck leg.
    while (!stopping.isFinished()) {
        std::this_thread::sleep_for(200us);
        h.clock.advance(10ms);
    }
    stopping.get();
    EXPECT_GE(h.clock.now(), Async::Clock::Instant(2s));
    EXPECT_EQ(nextOf(streams.samples), std::nullopt);
}

TEST(DualStreamCaptureManager, SecondStartStopsTheRunningSessionFirst) {
    auto first = openMic();
    auto second = openMic();
    auto system = openSystem();
    Harness h(system, {first, second});
    auto old = h.start(CaptureMode::dualStream);
    auto fresh = h.start(CaptureMode::micOnly);
    EXPECT_EQ(first->stopCount(), 1);
    EXPECT_EQ(system->stopCount(), 1);
    EXPECT_EQ(nextOf(old.samples), std::nullopt);
    EXPECT_EQ(nextOf(old.legEndings), std::nullopt);
    EXPECT_EQ(h.resolvedMode(), CaptureMode::micOnly);
    EXPECT_EQ(h.nap->beginCount(), 2);
    EXPECT_EQ(h.nap->endCount(), 1);

    second->emitSamples(chunk(CaptureSource::mic, 7));
    EXPECT_EQ(nextOf(fresh.samples), chunk(CaptureSource::mic, 7));
    h.stop();
    EXPECT_EQ(second->stopCount(), 1);
}

// A system leg whose starts wait until the test lets them through, counting how many ever waited
// at the same time.
class GatedSystemEngine final : public SystemAudioCaptureEngine {
  public:
    Async::Task<SystemAudioTier> probeTier() override { co_return SystemAudioTier::coreAudioTap; }
    Async::Task<SystemCaptureStreams> start(std::uint64_t) override {
        auto wait = [this](Async::Continuation<void> pass) {
            std::lock_guard guard(lock_);
            waiting_.push_back(std::move(pass));
            mostWaiting_ = std::max(mostWaiting_, waiting_.size());
            ++starts_;
        };
        auto gate = Async::withContinuation<void>(std::move(wait));
        co_await gate;
        SystemCaptureStreams streams;
        std::lock_guard guard(lock_);
        held_.push_back(streams.samples);
        co_return streams;
    }
    Async::Task<void> stop() override {
        std::vector<Async::Channel<CapturedSamples>> held;
        {
            std::lock_guard guard(lock_);
            held.swap(held_);
            ++stops_;
        }
        for (auto& samples : held)
            samples.finish();
        co_return;
    }
    Async::Task<void> suspend() override { co_return; }
    Async::Task<void> resume() override { co_return; }
    Async::Task<std::optional<SystemAudioTier>> activeTier() override { co_return std::nullopt; }
    Async::Task<std::optional<CaptureDegradation>> lastDegradation() override {
        co_return std::nullopt;
    }

    std::size_t waiting() const {
        std::lock_guard guard(lock_);
        return waiting_.size();
    }
    // Lets the longest-waiting start through; false when none waits.
    bool letOneThrough() {
        std::optional<Async::Continuation<void>> pass;
        {
            std::lock_guard guard(lock_);
            if (waiting_.empty())
                return false;
            pass = std::move(waiting_.front());
            waiting_.erase(waiting_.begin());
        }
        pass->resume();
        return true;
    }
    std::size_t mostWaiting() const {
        std::lock_guard guard(lock_);
        return mostWaiting_;
    }
    int starts() const {
        std::lock_guard guard(lock_);
        return starts_;
    }
    int stops() const {
        std::lock_guard guard(lock_);
        return stops_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<Async::Continuation<void>> waiting_;
    std::vector<Async::Channel<CapturedSamples>> held_;
    std::size_t mostWaiting_ = 0;
    int starts_ = 0;
    int stops_ = 0;
};

// Two starts at the same moment: the second waits for the first, then stops the session the first
// made. No leg is left running unstopped and the engines never start twice over each other.
TEST(DualStreamCaptureManager, SimultaneousStartsRunOneAfterTheOther) {
    auto first = openMic();
    auto second = openMic();
    auto system = std::make_shared<GatedSystemEngine>();
    Harness h(system, {first, second});
    auto start = [&h] { return h.manager->start(CaptureMode::dualStream); };
    auto earlier = Async::spawn(Async::ThreadPool::shared(), start);
    waitUntil([&] { return system->waiting() == 1; });
    auto later = Async::spawn(Async::ThreadPool::shared(), start);
    // Time for the later start to run as far as it is allowed to.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(h.factoryCalls, 1);
    EXPECT_EQ(system->waiting(), 1u);

    while (!earlier.isFinished() || !later.isFinished()) {
        system->letOneThrough();
        std::this_thread::sleep_for(200us);
    }
    const auto old = earlier.get();
    const auto fresh = later.get();
    EXPECT_EQ(system->mostWaiting(), 1u);
    EXPECT_EQ(first->stopCount(), 1);
    EXPECT_EQ(nextOf(old.samples), std::nullopt);
    second->emitSamples(chunk(CaptureSource::mic, 7));
    EXPECT_EQ(nextOf(fresh.samples), chunk(CaptureSource::mic, 7));

    h.stop();
    EXPECT_EQ(second->stopCount(), 1);
    EXPECT_EQ(system->starts(), 2);
    EXPECT_EQ(system->stops(), 2);
    EXPECT_EQ(h.nap->beginCount(), 2);
    EXPECT_EQ(h.nap->endCount(), 2);
}

TEST(DualStreamCaptureManager, DriftIsLoggedOnceBothLegsDelivered) {
    LogCapture log;
    auto mic = openMic();
    auto system = openSystem();
    Harness h(system, {mic});
    auto streams = h.start(CaptureMode::dualStream);
    mic->emitSamples(chunk(CaptureSource::mic, 100));
    system->emitSamples(chunk(CaptureSource::system, 160));
    nextOf(streams.samples);
    nextOf(streams.samples);
    for (int second = 1; second <= 5; ++second) {
        mic->emitSamples(chunk(CaptureSource::mic, 100));
        nextOf(streams.samples);
        h.tick(2);
    }
    h.stop();
    EXPECT_NE(log.text().find("dual-stream drift mic-system=-60 host-ticks"), std::string::npos);
}

}  // namespace dual_stream_capture_manager_test
