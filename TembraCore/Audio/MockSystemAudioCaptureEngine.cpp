#include "TembraCore/Audio/MockSystemAudioCaptureEngine.h"

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

MockSystemAudioCaptureEngine::MockSystemAudioCaptureEngine(
    SystemAudioTier tier, StartOutcome startOutcome, std::vector<CapturedSamples> scriptedFrames,
    std::vector<float> scriptedLevels, std::optional<CaptureDegradation> lastDegradation,
    bool keepsSamplesOpen)
    : tier_(tier),
      startOutcome_(startOutcome),
      scriptedFrames_(std::move(scriptedFrames)),
      scriptedLevels_(std::move(scriptedLevels)),
      lastDegradation_(lastDegradation),
      keepsSamplesOpen_(keepsSamplesOpen) {}

Async::Task<SystemAudioTier> MockSystemAudioCaptureEngine::probeTier() {
    co_return tier_;
}

Async::Task<SystemCaptureStreams> MockSystemAudioCaptureEngine::start(std::uint64_t) {
    {
        std::lock_guard guard(lock_);
        ++startCount_;
        if (startOutcome_ == StartOutcome::success)
            activeTier_ = tier_;
    }
    if (startOutcome_ == StartOutcome::hardFailure)
        throw TembraError(TembraError::Audio::systemAudioCaptureFailed);

    SystemCaptureStreams streams;
    for (const auto& chunk : scriptedFrames_)
        streams.samples.yield(chunk);
    for (float level : scriptedLevels_)
        streams.levels.yield(level);
    streams.levels.finish();
    if (keepsSamplesOpen_) {
        std::lock_guard guard(lock_);
        heldSamples_ = streams.samples;
    } else {
        streams.samples.finish();
    }
    co_return streams;
}

Async::Task<void> MockSystemAudioCaptureEngine::stop() {
    std::optional<Async::Channel<CapturedSamples>> samples;
    {
        std::lock_guard guard(lock_);
        ++stopCount_;
        isSuspended_ = false;
        samples.swap(heldSamples_);
    }
    if (samples)
        samples->finish();
    co_return;
}

Async::Task<void> MockSystemAudioCaptureEngine::suspend() {
    {
        std::lock_guard guard(lock_);
        ++suspendCount_;
        isSuspended_ = true;
    }
    co_return;
}

Async::Task<void> MockSystemAudioCaptureEngine::resume() {
    {
        std::lock_guard guard(lock_);
        ++resumeCount_;
        isSuspended_ = false;
    }
    co_return;
}

Async::Task<std::optional<SystemAudioTier>> MockSystemAudioCaptureEngine::activeTier() {
    std::unique_lock guard(lock_);
    const auto tier = activeTier_;
    guard.unlock();
    co_return tier;
}

Async::Task<std::optional<CaptureDegradation>> MockSystemAudioCaptureEngine::lastDegradation() {
    co_return lastDegradation_;
}

void MockSystemAudioCaptureEngine::emitSamples(CapturedSamples chunk) {
    std::unique_lock guard(lock_);
    auto samples = heldSamples_;
    guard.unlock();
    if (samples)
        samples->yield(std::move(chunk));
}

int MockSystemAudioCaptureEngine::startCount() const {
    std::lock_guard guard(lock_);
    return startCount_;
}
int MockSystemAudioCaptureEngine::stopCount() const {
    std::lock_guard guard(lock_);
    return stopCount_;
}
int MockSystemAudioCaptureEngine::suspendCount() const {
    std::lock_guard guard(lock_);
    return suspendCount_;
}
int MockSystemAudioCaptureEngine::resumeCount() const {
    std::lock_guard guard(lock_);
    return resumeCount_;
}
bool MockSystemAudioCaptureEngine::isSuspended() const {
    std::lock_guard guard(lock_);
    return isSuspended_;
}

}  // namespace TembraCore
