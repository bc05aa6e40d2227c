#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureStreams.h"

namespace TembraCore {

// The system-audio leg. One object lives as long as the capture manager and serves one recording
// at a time. Any task may call it.
class SystemAudioCaptureEngine {
  public:
    virtual ~SystemAudioCaptureEngine() = default;

    // The tier a start would use.
    virtual Async::Task<SystemAudioTier> probeTier() = 0;
    // Chunk host times count from `anchorHostTime`. Throws TembraError audio
    // systemAudioCaptureFailed when no tier starts.
    virtual Async::Task<SystemCaptureStreams> start(std::uint64_t anchorHostTime) = 0;
    virtual Async::Task<void> stop() = 0;
    virtual Async::Task<void> suspend() = 0;
    virtual Async::Task<void> resume() = 0;
    // None before a start and after stop().
    virtual Async::Task<std::optional<SystemAudioTier>> activeTier() = 0;
    // The condition the last start implied (audioCaptureTapDenied, screenRecordingDenied,
    // blackHoleOnly or none); read right after a successful start.
    virtual Async::Task<std::optional<CaptureDegradation>> lastDegradation() = 0;
};

}  // namespace TembraCore
