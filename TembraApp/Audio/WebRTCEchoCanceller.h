#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "TembraApp/Audio/EchoCancellerBridge.h"
#include "TembraCore/Audio/EchoCancelling.h"

namespace TembraApp {

// The library-backed echo canceller: one bridge handle per recording, driven by one task at a
// time (it holds no lock). Frames must hold exactly TembraCore::EchoCancellerFrame::length
// samples; any other frame is refused (a capture frame comes back unchanged) and counts as a
// failure.
class WebRTCEchoCanceller final : public TembraCore::EchoCancelling {
  public:
    // A new canceller, or none (logged) when the library cannot build its processor.
    static std::shared_ptr<WebRTCEchoCanceller> create();
    // Takes over a handle from aec_bridge_create; none for a null handle.
    static std::shared_ptr<WebRTCEchoCanceller> adopting(AecBridge* handle);

    ~WebRTCEchoCanceller() override;
    WebRTCEchoCanceller(const WebRTCEchoCanceller&) = delete;
    WebRTCEchoCanceller& operator=(const WebRTCEchoCanceller&) = delete;

    void processRender(const std::vector<float>& frame) override;
    std::vector<float> processCapture(const std::vector<float>& frame) override;
    std::optional<TembraCore::EchoCancellerStats> stats() override;

    // Whether any call has failed so far (a library error, a frame of the wrong length or a
    // cleaned frame that was not finite). Only the first failure is logged, so that a failing
    // library does not write a hundred lines a second; this flag is what the recording's summary
    // reports. Safe to read from any thread.
    bool hasFailed() const override { return failed_.load(std::memory_order_relaxed); }

  private:
    explicit WebRTCEchoCanceller(AecBridge* handle) : handle_(handle) {}
    void check(std::int32_t status, std::string_view operation);

    AecBridge* handle_;
    std::atomic<bool> failed_{false};
};

// The port's reading of the bridge's statistics: none when the library has none of the three
// values; a value missing alone stays NaN (the dB values) or -1 (the delay).
std::optional<TembraCore::EchoCancellerStats> echoCancellerStats(const AecBridgeStats& reading);

}  // namespace TembraApp
