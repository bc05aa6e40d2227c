#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "TembraCore/Audio/AudioCaptureManagerProtocol.h"

namespace TembraCore {

// A scripted microphone leg: every start replays the same chunks, levels and degradations, then
// keeps the sample and level streams open for emit*() when told to. Counts every call. Touches no
// clock, device or file.
class MockAudioCaptureManager final : public AudioCaptureManagerProtocol {
  public:
    enum class StartOutcome { success, micDenied, engineFailed };

    explicit MockAudioCaptureManager(
        StartOutcome outcome = StartOutcome::success,
        std::vector<CapturedSamples> scriptedFrames = {}, std::vector<float> scriptedLevels = {},
        std::vector<std::optional<CaptureDegradation>> scriptedDegradations = {},
        bool keepsSamplesOpen = false, bool keepsLevelsOpen = false);

    Async::Task<MicCaptureStreams> start() override;
    Async::Task<void> stop() override;
    Async::Task<void> suspend() override;
    Async::Task<void> resume() override;
    Async::Task<void> restartStalledCapture() override;
    Async::Task<void> endStalledLeg() override;

    // One more chunk, level or event on the held stream; nothing when that stream is not held.
    void emitSamples(CapturedSamples chunk);
    void emitLevel(float level);
    void emitInterruption(CaptureInterruptionEvent event);

    int startCount() const;
    int stopCount() const;
    int suspendCount() const;
    int resumeCount() const;
    bool isSuspended() const;
    int restartStalledCount() const;
    int endStalledLegCount() const;

  private:
    mutable std::mutex lock_;
    const StartOutcome outcome_;
    const std::vector<CapturedSamples> scriptedFrames_;
    const std::vector<float> scriptedLevels_;
    const std::vector<std::optional<CaptureDegradation>> scriptedDegradations_;
    const bool keepsSamplesOpen_;
    const bool keepsLevelsOpen_;
    std::optional<Async::Channel<CapturedSamples>> heldSamples_;
    std::optional<Async::Channel<float>> heldLevels_;
    int startCount_ = 0;
    int stopCount_ = 0;
    int suspendCount_ = 0;
    int resumeCount_ = 0;
    bool isSuspended_ = false;
    int restartStalledCount_ = 0;
    int endStalledLegCount_ = 0;
    std::optional<Async::Channel<CaptureInterruptionEvent>> heldInterruptions_;
};

}  // namespace TembraCore
