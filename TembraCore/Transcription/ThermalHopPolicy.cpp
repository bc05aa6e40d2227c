#include "TembraCore/Transcription/ThermalHopPolicy.h"

#include <algorithm>

namespace TembraCore {

std::string_view rawValue(ThermalState value) {
    switch (value) {
        case ThermalState::nominal:
            return "nominal";
        case ThermalState::fair:
            return "fair";
        case ThermalState::serious:
            return "serious";
        case ThermalState::critical:
            return "critical";
    }
    return "nominal";
}

std::optional<ThermalState> thermalStateFromRawValue(std::string_view raw) {
    for (ThermalState state : allThermalStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

MockThermalPressureMonitor::MockThermalPressureMonitor(
    ThermalState latest, std::optional<std::vector<ThermalState>> sequence)
    : latest_(latest),
      sequence_(sequence ? std::move(*sequence) : std::vector<ThermalState>{latest}) {}

ThermalState MockThermalPressureMonitor::currentState() const {
    std::lock_guard guard(lock_);
    return latest_;
}

Async::Channel<ThermalState> MockThermalPressureMonitor::stateUpdates() {
    Async::Channel<ThermalState> updates(Async::BufferingPolicy::unbounded());
    for (ThermalState state : sequence_) {
        {
            std::lock_guard guard(lock_);
            latest_ = state;
        }
        updates.yield(state);
    }
    updates.finish();
    return updates;
}

namespace ThermalHopPolicy {

double hopSeconds(ThermalState state, double baseHopSeconds) {
    switch (state) {
        case ThermalState::nominal:
        case ThermalState::fair:
            return baseHopSeconds;
        case ThermalState::serious:
            return baseHopSeconds * stretchFactor;
        case ThermalState::critical:
            return std::max(baseHopSeconds * stretchFactor, criticalFloorSeconds);
    }
    return baseHopSeconds;
}

}  // namespace ThermalHopPolicy

bool ConsecutiveDecodeFailures::recordFailure() {
    ++runLength;
    if (runLength >= threshold) {
        runLength = 0;
        return true;
    }
    return false;
}

}  // namespace TembraCore
