#pragma once

#include "TembraCore/Audio/EchoCancellerStats.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace TembraCore {

// An acoustic echo canceller. One task drives it, interleaving far-end (render) and near-end
// (capture) frames of EchoCancellerFrame::length samples in arrival order.
class EchoCancelling {
  public:
    virtual ~EchoCancelling() = default;

    // Hands one far-end frame (what the loudspeakers play) to the canceller.
    virtual void processRender(const std::vector<float>& frame) = 0;
    // Cleans one near-end (microphone) frame of the far end's echo; the answer has the same length.
    virtual std::vector<float> processCapture(const std::vector<float>& frame) = 0;
    // The same, told the host time of the frame's first sample (ticks since the recording's sync
    // anchor), for a canceller that follows the echo delay by the legs' time stamps. The stage
    // calls these; by default the time is not used.
    virtual void processRenderAt(const std::vector<float>& frame, std::uint64_t hostTime) {
        (void)hostTime;
        processRender(frame);
    }
    virtual std::vector<float> processCaptureAt(const std::vector<float>& frame,
                                                std::uint64_t hostTime) {
        (void)hostTime;
        return processCapture(frame);
    }
    // How many samples the cleaned audio lags the audio handed in: sample n of the answers stands
    // for sample n - outputLagSamples() of the frames given.
    virtual std::size_t outputLagSamples() const { return 0; }
    // The current statistics, none while the canceller has none.
    virtual std::optional<EchoCancellerStats> stats() = 0;
    // Whether a call has failed during the recording (the canceller logs the first failure); the
    // stage marks it in the recording's summary.
    virtual bool hasFailed() const { return false; }
};

}  // namespace TembraCore
