#pragma once

// When the warm speech model may be unloaded, and how long the system has been quiet. Pure: the
// release valve owns the timing and the unloading.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TembraCore/MeetingFlow/MeetingFlowState.h"

namespace TembraCore {

enum class ModelReleaseTrigger { idleTimer, memoryPressure, modelSuperseded };
std::string_view rawValue(ModelReleaseTrigger trigger);

namespace ModelReleasePolicy {

inline constexpr std::int64_t idleReleaseMs = 1'800'000;  // 30 minutes of settled quiet
inline constexpr std::chrono::seconds pollInterval{60};

struct Input {
    ModelReleaseTrigger trigger = ModelReleaseTrigger::idleTimer;
    MeetingFlowState flowState;
    bool isAutoRecordCountdownLive = false;
    bool isWarmupInFlight = false;
    bool isModelResident = false;
    std::int64_t settledIdleMs = 0;  // as measured by ModelIdleTracker

    bool operator==(const Input&) const = default;
};

// A quiet flow state with neither a countdown nor a warm-up live.
bool isQuiescent(const MeetingFlowState& flowState, bool isAutoRecordCountdownLive,
                 bool isWarmupInFlight);
bool shouldRelease(const Input& input);

}  // namespace ModelReleasePolicy

// How long the current quiet stretch has lasted.
struct ModelIdleTracker {
    std::optional<std::int64_t> settledSinceMs;  // ms since 1970; nothing while busy

    // Returns the settled quiet time in ms; a busy observation restarts the stretch, and a clock
    // that went back starts it anew rather than reporting a negative time.
    std::int64_t observe(bool isIdle, std::int64_t nowMs);
    void reset() { settledSinceMs.reset(); }

    bool operator==(const ModelIdleTracker&) const = default;
};

}  // namespace TembraCore
