#include "TembraCore/Audio/MicSilenceDetector.h"

#include <algorithm>
#include <utility>

namespace TembraCore {

MicSilenceDetector::MicSilenceDetector(float silenceFloorDB, float recoveryFloorDB,
                                       double silenceWindow, double recoveryWindow,
                                       TicksToSeconds ticksToSeconds)
    : silenceFloorDB_(silenceFloorDB),
      recoveryFloorDB_(std::max(recoveryFloorDB, silenceFloorDB)),
      silenceWindow_(silenceWindow),
      recoveryWindow_(recoveryWindow),
      ticksToSeconds_(std::move(ticksToSeconds)) {}

bool MicSilenceDetector::runLasted(std::optional<double>& runStart, double t, double window) {
    // A time before the run's start (the clock was rebased) restarts the run there.
    if (!runStart || t < *runStart) {
        runStart = t;
        return false;
    }
    return t - *runStart >= window;
}

std::optional<MicSilenceDetector::Event> MicSilenceDetector::observe(std::optional<float> levelDB,
                                                                     std::uint64_t hostTime) {
    const double t = ticksToSeconds_(hostTime);
    if (!latched_) {
        recoveryRunStart_.reset();
        // A level that is not a number is not a silent one.
        if (levelDB && !(*levelDB <= silenceFloorDB_)) {
            silenceRunStart_.reset();
            return std::nullopt;
        }
        if (!runLasted(silenceRunStart_, t, silenceWindow_))
            return std::nullopt;
        latched_ = true;
        silenceRunStart_.reset();
        return Event::silenceDetected;
    }
    silenceRunStart_.reset();
    if (!levelDB || !(*levelDB > recoveryFloorDB_)) {
        recoveryRunStart_.reset();
        return std::nullopt;
    }
    if (!runLasted(recoveryRunStart_, t, recoveryWindow_))
        return std::nullopt;
    latched_ = false;
    recoveryRunStart_.reset();
    return Event::recovered;
}

}  // namespace TembraCore
