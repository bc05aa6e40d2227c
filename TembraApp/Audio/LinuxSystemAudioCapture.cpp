#include "TembraApp/Audio/LinuxSystemAudioCapture.h"

#include "TembraApp/Audio/LoopbackSourceEngine.h"
#include "TembraApp/Audio/MonitorTapEngine.h"
#include "TembraApp/Audio/SinkCaptureEngine.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraApp {

using TembraCore::CaptureDegradation;
using TembraCore::CapturedSamples;
using TembraCore::CapturePermissionState;
using TembraCore::SystemAudioTier;
using TembraCore::SystemCaptureStreams;
using TembraCore::TembraError;

namespace {

Async::Task<void> forwardLevels(Async::Channel<float> from, Async::Channel<float> to) {
    while (auto level = co_await from.next())
        to.yield(*level);
}

}  // namespace

LinuxSystemAudioCapture::Tiers LinuxSystemAudioCapture::Tiers::onServer(std::string server) {
    Tiers tiers;
    tiers.tapAvailable = [server] { return MonitorTapEngine::canStart(server); };
    tiers.makeTap = [server] { return std::make_unique<MonitorTapEngine>(server); };
    tiers.sinkCaptureAvailable = [server] { return SinkCaptureEngine::canStart(server); };
    tiers.makeSinkCapture = [server] { return std::make_unique<SinkCaptureEngine>(server); };
    tiers.findLoopbackSource = [server] {
        return LoopbackSourceEngine::findLoopbackSource(server);
    };
    tiers.makeLoopback = [server](const std::string& source) {
        return std::make_unique<LoopbackSourceEngine>(source, server);
    };
    return tiers;
}

LinuxSystemAudioCapture::LinuxSystemAudioCapture(std::function<bool()> screenRecordingAllowed,
                                                 std::shared_ptr<TapOutcomeRecord> tapOutcome,
                                                 Tiers tiers)
    : screenRecordingAllowed_(std::move(screenRecordingAllowed)),
      tapOutcome_(std::move(tapOutcome)),
      tiers_(std::move(tiers)) {}

LinuxSystemAudioCapture::~LinuxSystemAudioCapture() {
    for (const auto& forward : levelForwardTasks_)
        forward.cancel();
}

Async::Task<SystemAudioTier> LinuxSystemAudioCapture::probeTier() {
    if (tiers_.tapAvailable())
        co_return SystemAudioTier::coreAudioTap;
    if (screenRecordingAllowed_() && tiers_.sinkCaptureAvailable())
        co_return SystemAudioTier::screenCaptureKit;
    if (tiers_.findLoopbackSource())
        co_return SystemAudioTier::blackHole;
    co_return SystemAudioTier::unavailable;
}

Async::Task<LinuxSystemAudioCapture::Attempt> LinuxSystemAudioCapture::attempt(
    EngineFactory make, std::uint64_t anchorHostTime) {
    Attempt result;
    result.engine = make();
    try {
        auto samples = co_await result.engine->start(anchorHostTime);
        result.samples = std::move(samples);
    } catch (const TembraError&) {
        result.engine.reset();
    }
    co_return result;
}

SystemCaptureStreams LinuxSystemAudioCapture::adopt(Attempt attempt, SystemAudioTier tier,
                                                    const Async::Channel<float>& levels) {
    std::shared_ptr<SystemAudioTierEngine> engine(std::move(attempt.engine));
    auto forward = [from = engine->levelStream(), to = levels] { return forwardLevels(from, to); };
    auto task = Async::spawn(Async::ThreadPool::shared(), std::move(forward));
    {
        std::lock_guard guard(lock_);
        levelForwardTasks_.push_back(std::move(task));
        engine_ = std::move(engine);
        activeTier_ = tier;
        isSuspended_ = false;
    }
    return SystemCaptureStreams{std::move(*attempt.samples), levels};
}

void LinuxSystemAudioCapture::recordDegradation(std::optional<CaptureDegradation> degradation) {
    std::lock_guard guard(lock_);
    lastDegradation_ = degradation;
}

Async::Task<SystemCaptureStreams> LinuxSystemAudioCapture::start(std::uint64_t anchorHostTime) {
    Async::Channel<float> levels(Async::BufferingPolicy::bufferingNewest(1));
    {
        std::lock_guard guard(lock_);
        lastDegradation_.reset();
        levelContinuation_ = levels;
    }

    Attempt tap = co_await attempt(tiers_.makeTap, anchorHostTime);
    if (tapOutcome_)
        tapOutcome_->set(tap.samples ? CapturePermissionState::authorized
                                     : CapturePermissionState::denied);
    if (tap.samples) {
        auto streams = adopt(std::move(tap), SystemAudioTier::coreAudioTap, levels);
        log_.info("system-audio: tier=coreAudioTap");
        co_return streams;
    }
    recordDegradation(CaptureDegradation::of(CaptureDegradation::Kind::audioCaptureTapDenied));
    log_.info("system-audio: tap unavailable/denied — demoting");

    // Missing screen-recording access skips this tier silently; the tap's degradation stands.
    if (screenRecordingAllowed_()) {
        Attempt sink = co_await attempt(tiers_.makeSinkCapture, anchorHostTime);
        if (sink.samples) {
            auto streams = adopt(std::move(sink), SystemAudioTier::screenCaptureKit, levels);
            log_.info("system-audio: tier=screenCaptureKit");
            co_return streams;
        }
        log_.info("system-audio: screenCaptureKit failed — demoting");
    }

    if (const auto source = tiers_.findLoopbackSource()) {
        auto makeLoopback = [this, name = *source] { return tiers_.makeLoopback(name); };
        Attempt loopback = co_await attempt(makeLoopback, anchorHostTime);
        if (loopback.samples) {
            auto streams = adopt(std::move(loopback), SystemAudioTier::blackHole, levels);
            recordDegradation(CaptureDegradation::of(CaptureDegradation::Kind::blackHoleOnly));
            log_.info("system-audio: tier=blackHole");
            co_return streams;
        }
        log_.info("system-audio: blackHole failed");
    }

    {
        std::lock_guard guard(lock_);
        activeTier_ = SystemAudioTier::unavailable;
        levelContinuation_.reset();
    }
    levels.finish();
    log_.info("system-audio: no tier available");
    throw TembraError(TembraError::Audio::systemAudioCaptureFailed);
}

Async::Task<void> LinuxSystemAudioCapture::stop() {
    std::shared_ptr<SystemAudioTierEngine> engine;
    std::optional<Async::Channel<float>> levels;
    std::vector<Async::TaskHandle<void>> forwards;
    {
        std::lock_guard guard(lock_);
        engine = std::move(engine_);
        levels = std::move(levelContinuation_);
        levelContinuation_.reset();
        forwards.swap(levelForwardTasks_);
        activeTier_.reset();
        isSuspended_ = false;
    }
    if (engine)
        co_await engine->stop();
    for (const auto& forward : forwards)
        forward.cancel();
    if (levels)
        levels->finish();
}

Async::Task<void> LinuxSystemAudioCapture::suspend() {
    std::shared_ptr<SystemAudioTierEngine> engine;
    {
        std::lock_guard guard(lock_);
        if (isSuspended_ || !activeTier_)
            co_return;
        isSuspended_ = true;
        engine = engine_;
    }
    if (engine)
        co_await engine->suspend();
}

Async::Task<void> LinuxSystemAudioCapture::resume() {
    std::shared_ptr<SystemAudioTierEngine> engine;
    {
        std::lock_guard guard(lock_);
        if (!isSuspended_)
            co_return;
        isSuspended_ = false;
        engine = engine_;
    }
    if (engine)
        co_await engine->resume();
}

Async::Task<std::optional<SystemAudioTier>> LinuxSystemAudioCapture::activeTier() {
    std::lock_guard guard(lock_);
    co_return activeTier_;
}

Async::Task<std::optional<CaptureDegradation>> LinuxSystemAudioCapture::lastDegradation() {
    std::lock_guard guard(lock_);
    co_return lastDegradation_;
}

}  // namespace TembraApp
