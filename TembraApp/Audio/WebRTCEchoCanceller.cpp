#include "TembraApp/Audio/WebRTCEchoCanceller.h"

#include <cmath>
#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

namespace {

constexpr double sampleRate = TembraCore::CapturedSamples::Format::sampleRate;

const TembraCore::TembraLogger& logger() {
    static const TembraCore::TembraLogger instance("audio");
    return instance;
}

}  // namespace

std::shared_ptr<WebRTCEchoCanceller> WebRTCEchoCanceller::create(Options options) {
    auto canceller = adopting(aec_bridge_create(), std::move(options));
    if (!canceller) {
        logger().error(
            "echo canceller: the audio processor could not be built; recording without echo "
            "cancellation");
    }
    return canceller;
}

std::shared_ptr<WebRTCEchoCanceller> WebRTCEchoCanceller::adopting(AecBridge* handle,
                                                                   Options options) {
    if (handle == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<WebRTCEchoCanceller>(
        new WebRTCEchoCanceller(handle, std::move(options)));
}

WebRTCEchoCanceller::WebRTCEchoCanceller(AecBridge* handle, Options options)
    : handle_(handle),
      hostTicksPerSecond_(options.delay.hostTicksPerSecond),
      estimator_(options.delay, std::move(options.outputLatencyMs)) {}

WebRTCEchoCanceller::~WebRTCEchoCanceller() {
    aec_bridge_destroy(handle_);
}

std::uint64_t WebRTCEchoCanceller::untimedHostTime(std::uint64_t frames) const {
    const double frameSeconds =
        static_cast<double>(TembraCore::EchoCancellerFrame::length) / sampleRate;
    return static_cast<std::uint64_t>(static_cast<double>(frames) * frameSeconds *
                                      hostTicksPerSecond_);
}

void WebRTCEchoCanceller::processRender(const std::vector<float>& frame) {
    processRenderAt(frame, untimedHostTime(untimedRenderFrames_++));
}

std::vector<float> WebRTCEchoCanceller::processCapture(const std::vector<float>& frame) {
    return processCaptureAt(frame, untimedHostTime(untimedCaptureFrames_++));
}

void WebRTCEchoCanceller::processRenderAt(const std::vector<float>& frame, std::uint64_t hostTime) {
    const auto status = aec_bridge_process_render(handle_, frame.data(), frame.size());
    check(status, "render frame");
    if (status == aecBridgeOK)
        estimator_.render(frame, hostTime);
}

std::vector<float> WebRTCEchoCanceller::processCaptureAt(const std::vector<float>& frame,
                                                         std::uint64_t hostTime) {
    std::vector<float> cleaned = frame;
    if (frame.size() == TembraCore::EchoCancellerFrame::length)
        lastToldDelayMs_ = estimator_.capture(frame, hostTime);
    check(aec_bridge_process_capture(handle_, cleaned.data(), cleaned.size(), lastToldDelayMs_),
          "capture frame");
    return cleaned;
}

std::optional<TembraCore::EchoCancellerStats> WebRTCEchoCanceller::stats() {
    AecBridgeStats reading;
    const auto status = aec_bridge_get_stats(handle_, &reading);
    check(status, "statistics");
    if (status != aecBridgeOK) {
        return std::nullopt;
    }
    return echoCancellerStats(reading);
}

void WebRTCEchoCanceller::check(std::int32_t status, std::string_view operation) {
    if (status == aecBridgeOK || failed_.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    logger().error("echo canceller: " + std::string(operation) + " failed with status " +
                   std::to_string(status) + "; later failures are not logged");
}

std::optional<TembraCore::EchoCancellerStats> echoCancellerStats(const AecBridgeStats& reading) {
    if (std::isnan(reading.erle_db) && std::isnan(reading.erl_db) && reading.delay_ms < 0) {
        return std::nullopt;
    }
    return TembraCore::EchoCancellerStats{
        .erleDB = reading.erle_db, .erlDB = reading.erl_db, .delayMs = reading.delay_ms};
}

}  // namespace TembraApp
