#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "TembraCore/Audio/SystemAudioCaptureEngine.h"

namespace TembraCore {

// A scripted system-audio leg: probes and starts on a fixed tier (or fails hard), replays its
// chunks and levels on every start, and counts every call.
class MockSystemAudioCaptureEngine final : public SystemAudioCaptureEngine {
  public:
    enum class StartOutcome { success, hardFailure };

    explicit MockSystemAudioCaptureEngine(
        SystemAudioTier tier = SystemAudioTier::coreAudioTap,
        StartOutcome startOutcome = StartOutcome::success,
        std::vector<CapturedSamples> scriptedFrames = {}, std::vector<float> scriptedLevels = {},
        std::optional<CaptureDegradation> lastDegradation = std::nullopt,
        bool keepsSamplesOpen = false);

    Async::Task<SystemAudioTier> probeTier() override;
    Async::Task<SystemCaptureStreams> start(std::uint64_t anchorHostTime) override;
    Async::Task<void> stop() override;
    Async::Task<void> suspend() override;
    Async::Task<void> resume() override;
    Async::Task<std::optional<SystemAudioTier>> activeTier() override;
    Async::Task<std::optional<CaptureDegradation>> lastDegradation() override;

    // One more chunk on the held sample stream; nothing when it is not held.
    void emitSamples(CapturedSamples chunk);

    int startCount() const;
    int stopCount() const;
    int suspendCount() const;
    int resumeCount() const;
    bool isSuspended() const;

  private:
    mutable std::mutex lock_;
    const SystemAudioTier tier_;
    const StartOutcome startOutcome_;
    const std::vector<CapturedSamples> scriptedFrames_;
    const std::vector<float> scriptedLevels_;
    std::optional<SystemAudioTier> activeTier_;
    const std::optional<CaptureDegradation> lastDegradation_;
    const bool keepsSamplesOpen_;
    std::optional<Async::Channel<CapturedSamples>> heldSamples_;
    int startCount_ = 0;
    int stopCount_ = 0;
    int suspendCount_ = 0;
    int resumeCount_ = 0;
    bool isSuspended_ = false;
};

}  // namespace TembraCore
