#pragma once

// The machine's thermal pressure, read from the kernel's thermal zones
// (/sys/class/thermal/thermal_zone*/temp against each zone's trip points). The state is the
// highest any zone reaches: fair at an active trip, serious at a passive trip, critical at a hot or
// critical trip; no zone, or no trip reached, is nominal. Sysfs sends no change notification, so
// each stream polls every few seconds: it yields the current state first, then every change.

#include <chrono>
#include <filesystem>

#include "Platform/Async/Clock.h"
#include "TembraCore/Transcription/ThermalHopPolicy.h"

namespace TembraApp {

class LiveThermalPressureMonitor final : public TembraCore::ThermalPressureMonitor {
  public:
    static constexpr std::chrono::seconds defaultPollInterval{5};
    // Zones and trip points beyond these are not read.
    static constexpr int maxZones = 64;
    static constexpr int maxTripPoints = 32;

    explicit LiveThermalPressureMonitor(std::filesystem::path root = "/sys/class/thermal",
                                        Async::Clock::Duration pollInterval = defaultPollInterval,
                                        Async::Clock& clock = Async::ContinuousClock::shared());

    TembraCore::ThermalState currentState() const override;
    // A new stream on every call; its polling ends when the consumer stops reading.
    Async::Channel<TembraCore::ThermalState> stateUpdates() override;

  private:
    std::filesystem::path root_;
    Async::Clock::Duration pollInterval_;
    Async::Clock& clock_;
};

}  // namespace TembraApp
