#include "TembraCore/Audio/MockAudioCaptureManager.h"

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

MockAudioCaptureManager::MockAudioCaptureManager(
    StartOutcome outcome, std::vector<CapturedSamples> scriptedFrames,
    std::vector<float> scriptedLevels,
    std::vector<std::optional<CaptureDegradation>> scriptedDegradations, bool keepsSamplesOpen,
    bool keepsLevelsOpen)
    : outcome_(outcome),
      scriptedFrames_(std::move(scriptedFrames)),
      scriptedLevels_(std::move(scriptedLevels)),
      scriptedDegradations_(std::move(scriptedDegradations)),
      keepsSamplesOpen_(keepsSamplesOpen),
      keepsLevelsOpen_(keepsLevelsOpen) {}

Async::Task<MicCaptureStreams> MockAudioCaptureManager::start() {
    {
        std::lock_guard guard(lock_);
        ++startCount_;
    }
    if (outcome_ == StartOutcome::micDenied)
        throw TembraError(TembraError::Audio::microphonePermissionDenied);
    if (outcome_ == StartOutcome::engineFailed)
        throw TembraError(TembraError::Audio::captureEngineFailed);

    MicCaptureStreams streams;
    for (const auto& chunk : scriptedFrames_)
        streams.samples.yield(chunk);
    for (float level : scriptedLevels_)
        streams.levels.yield(level);
    for (const auto& degradation : scriptedDegradations_)
        streams.degradations.yield(degradation);
    streams.degradations.finish();
    if (!keepsSamplesOpen_)
        streams.samples.finish();
    if (!keepsLevelsOpen_)
        streams.levels.finish();
    {
        std::lock_guard guard(lock_);
        if (keepsSamplesOpen_)
            heldSamples_ = streams.samples;
        if (keepsLevelsOpen_)
            heldLevels_ = streams.levels;
        heldInterruptions_ = streams.interruptions;
    }
    co_return streams;
}

Async::Task<void> MockAudioCaptureManager::stop() {
    std::optional<Async::Channel<CapturedSamples>> samples;
    std::optional<Async::Channel<float>> levels;
    std::optional<Async::Channel<CaptureInterruptionEvent>> interruptions;
    {
        std::lock_guard guard(lock_);
        ++stopCount_;
        isSuspended_ = false;
        samples.swap(heldSamples_);
        levels.swap(heldLevels_);
        interruptions.swap(heldInterruptions_);
    }
    if (samples)
        samples->finish();
    if (levels)
        levels->finish();
    if (interruptions)
        interruptions->finish();
    co_return;
}

Async::Task<void> MockAudioCaptureManager::suspend() {
    {
        std::lock_guard guard(lock_);
        ++suspendCount_;
        isSuspended_ = true;
    }
    co_return;
}

Async::Task<void> MockAudioCaptureManager::resume() {
    {
        std::lock_guard guard(lock_);
        ++resumeCount_;
        isSuspended_ = false;
    }
    co_return;
}

Async::Task<void> MockAudioCaptureManager::restartStalledCapture() {
    {
        std::lock_guard guard(lock_);
        ++restartStalledCount_;
    }
    co_return;
}

Async::Task<void> MockAudioCaptureManager::endStalledLeg() {
    std::optional<Async::Channel<CapturedSamples>> samples;
    {
        std::lock_guard guard(lock_);
        ++endStalledLegCount_;
        samples.swap(heldSamples_);
    }
    if (samples)
        samples->finish();
    co_return;
}

void MockAudioCaptureManager::emitSamples(CapturedSamples chunk) {
    std::unique_lock guard(lock_);
    auto samples = heldSamples_;
    guard.unlock();
    if (samples)
        samples->yield(std::move(chunk));
}

void MockAudioCaptureManager::emitLevel(float level) {
    std::unique_lock guard(lock_);
    auto levels = heldLevels_;
    guard.unlock();
    if (levels)
        levels->yield(level);
}

void MockAudioCaptureManager::emitInterruption(CaptureInterruptionEvent event) {
    std::unique_lock guard(lock_);
    auto interruptions = heldInterruptions_;
    guard.unlock();
    if (interruptions)
        interruptions->yield(event);
}

int MockAudioCaptureManager::startCount() const {
    std::lock_guard guard(lock_);
    return startCount_;
}
int MockAudioCaptureManager::stopCount() const {
    std::lock_guard guard(lock_);
    return stopCount_;
}
int MockAudioCaptureManager::suspendCount() const {
    std::lock_guard guard(lock_);
    return suspendCount_;
}
int MockAudioCaptureManager::resumeCount() const {
    std::lock_guard guard(lock_);
    return resumeCount_;
}
bool MockAudioCaptureManager::isSuspended() const {
    std::lock_guard guard(lock_);
    return isSuspended_;
}
int MockAudioCaptureManager::restartStalledCount() const {
    std::lock_guard guard(lock_);
    return restartStalledCount_;
}
int MockAudioCaptureManager::endStalledLegCount() const {
    std::lock_guard guard(lock_);
    return endStalledLegCount_;
}

}  // namespace TembraCore
