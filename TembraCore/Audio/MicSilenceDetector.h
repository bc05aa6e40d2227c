#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace TembraCore {

// Turns a series of microphone levels into "silence detected" and "recovered", with hysteresis in
// level (two floors) and in time (two windows). Owned by one task; holds no lock.
class MicSilenceDetector {
  public:
    enum class Event { silenceDetected, recovered };
    using TicksToSeconds = std::function<double(std::uint64_t)>;

    // recoveryFloorDB is raised to silenceFloorDB when it is lower.
    MicSilenceDetector(float silenceFloorDB, float recoveryFloorDB, double silenceWindow,
                       double recoveryWindow, TicksToSeconds ticksToSeconds);

    // `levelDB` none means there was no usable level (counts as silent, breaks a loud run).
    std::optional<Event> observe(std::optional<float> levelDB, std::uint64_t hostTime);

    bool isLatched() const { return latched_; }
    float recoveryFloorDB() const { return recoveryFloorDB_; }

  private:
    // Starts a run at `t`, or answers whether the running one has lasted `window`.
    static bool runLasted(std::optional<double>& runStart, double t, double window);

    float silenceFloorDB_;
    float recoveryFloorDB_;
    double silenceWindow_;
    double recoveryWindow_;
    TicksToSeconds ticksToSeconds_;
    bool latched_ = false;
    std::optional<double> silenceRunStart_;
    std::optional<double> recoveryRunStart_;
};

}  // namespace TembraCore
