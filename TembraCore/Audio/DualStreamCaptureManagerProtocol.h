#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureStreams.h"

namespace TembraCore {

// Control of one recording over both legs. Chunk host times of both legs count from the same
// anchor; a finished leg stream means the leg ended; a degradation stream carries none to clear.
class DualStreamCaptureManagerProtocol {
  public:
    virtual ~DualStreamCaptureManagerProtocol() = default;

    // Throws when the requested legs cannot run; a failing system leg in dualStream mode falls back
    // to micOnly instead.
    virtual Async::Task<DualCaptureStreams> start(CaptureMode mode) = 0;
    virtual Async::Task<void> stop() = 0;
    virtual Async::Task<std::optional<CaptureMode>> resolvedMode() = 0;
    virtual Async::Task<std::optional<CaptureDegradation>> degradation() = 0;
    virtual Async::Task<std::optional<std::uint64_t>> syncAnchor() = 0;
    // Managers that do not track audibility answer the empty snapshot.
    virtual Async::Task<CaptureAudibilitySnapshot> audibilitySnapshot() {
        co_return CaptureAudibilitySnapshot::empty();
    }
    // True closes the pause gate, false opens it.
    virtual Async::Task<void> setPaused(bool paused) = 0;
};

}  // namespace TembraCore
