#pragma once

// Thermal pressure and decode failures: the two things that stop live transcription keeping up.

#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Async/Channel.h"
#include "TembraCore/Transcription/ThermalState.h"

namespace TembraCore {

// How the pipeline reads the machine's thermal state and follows its changes.
class ThermalPressureMonitor {
  public:
    virtual ~ThermalPressureMonitor() = default;
    virtual ThermalState currentState() const = 0;
    // Unbounded buffering.
    virtual Async::Channel<ThermalState> stateUpdates() = 0;
};

// Plays a fixed list of states; `latest` follows each state as it is yielded.
class MockThermalPressureMonitor final : public ThermalPressureMonitor {
  public:
    // Without a sequence, the stream plays the initial state alone.
    explicit MockThermalPressureMonitor(ThermalState latest,
                                        std::optional<std::vector<ThermalState>> sequence = {});

    ThermalState currentState() const override;
    // A new stream on every call.
    Async::Channel<ThermalState> stateUpdates() override;

  private:
    mutable std::mutex lock_;
    ThermalState latest_;
    const std::vector<ThermalState> sequence_;
};

namespace ThermalHopPolicy {
inline constexpr double stretchFactor = 2.0;
inline constexpr double criticalFloorSeconds = 12.0;

double hopSeconds(ThermalState state, double baseHopSeconds);
}  // namespace ThermalHopPolicy

// Fires on every second failed decode of an unbroken run.
struct ConsecutiveDecodeFailures {
    static constexpr int threshold = 2;

    int runLength = 0;

    void reset() { runLength = 0; }
    // True when this failure completes a run of two.
    bool recordFailure();

    bool operator==(const ConsecutiveDecodeFailures&) const = default;
};

}  // namespace TembraCore
