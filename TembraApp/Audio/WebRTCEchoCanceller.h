#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "TembraApp/Audio/EchoCancellerBridge.h"
#include "TembraApp/Audio/EchoDelayEstimator.h"
#include "TembraCore/Audio/EchoCancelling.h"

namespace TembraApp {

// The library-backed echo canceller: one bridge handle per recording, driven by one task at a
// time (it holds no lock). Frames must hold exactly TembraCore::EchoCancellerFrame::length
// samples; any other frame is refused (a capture frame comes back unchanged) and counts as a
// failure. Before each capture frame it tells the library the echo delay its EchoDelayEstimator
// works out from the frames' host times and the legs' audio. Frames handed in without a host time
// are taken to follow each other without gaps, both legs starting together.
class WebRTCEchoCanceller final : public TembraCore::EchoCancelling {
  public:
    struct Options {
        EchoDelayEstimator::Configuration delay;
        // The output latency the sound server reports now, in milliseconds; none when unknown.
        std::function<std::optional<double>()> outputLatencyMs;
    };

    // A new canceller, or none (logged) when the library cannot build its processor.
    static std::shared_ptr<WebRTCEchoCanceller> create(Options options = {});
    // Takes over a handle from aec_bridge_create; none for a null handle.
    static std::shared_ptr<WebRTCEchoCanceller> adopting(AecBridge* handle, Options options = {});

    ~WebRTCEchoCanceller() override;
    WebRTCEchoCanceller(const WebRTCEchoCanceller&) = delete;
    WebRTCEchoCanceller& operator=(const WebRTCEchoCanceller&) = delete;

    void processRender(const std::vector<float>& frame) override;
    std::vector<float> processCapture(const std::vector<float>& frame) override;
    void processRenderAt(const std::vector<float>& frame, std::uint64_t hostTime) override;
    std::vector<float> processCaptureAt(const std::vector<float>& frame,
                                        std::uint64_t hostTime) override;
    std::size_t outputLagSamples() const override { return aecBridgeOutputLagSamples; }
    std::optional<TembraCore::EchoCancellerStats> stats() override;

    // The delay told with the last capture frame, in milliseconds, and the estimator behind it.
    int lastToldDelayMs() const { return lastToldDelayMs_; }
    const EchoDelayEstimator& delayEstimator() const { return estimator_; }

    // Whether any call has failed so far (a library error, a frame of the wrong length or a
    // cleaned frame that was not finite). Only the first failure is logged, so that a failing
    // library does not write a hundred lines a second; this flag is what the recording's summary
    // reports. Safe to read from any thread.
    bool hasFailed() const override { return failed_.load(std::memory_order_relaxed); }

  private:
    WebRTCEchoCanceller(AecBridge* handle, Options options);
    void check(std::int32_t status, std::string_view operation);
    // Host time of the next untimed frame of a leg that has had `frames` frames.
    std::uint64_t untimedHostTime(std::uint64_t frames) const;

    AecBridge* handle_;
    const double hostTicksPerSecond_;
    EchoDelayEstimator estimator_;
    std::uint64_t untimedRenderFrames_ = 0;
    std::uint64_t untimedCaptureFrames_ = 0;
    int lastToldDelayMs_ = 0;
    std::atomic<bool> failed_{false};
};

// The port's reading of the bridge's statistics: none when the library has none of the three
// values; a value missing alone stays NaN (the dB values) or -1 (the delay).
std::optional<TembraCore::EchoCancellerStats> echoCancellerStats(const AecBridgeStats& reading);

}  // namespace TembraApp
