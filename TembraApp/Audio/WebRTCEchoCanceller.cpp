#include "TembraApp/Audio/WebRTCEchoCanceller.h"

#include <cmath>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

namespace {

const TembraCore::TembraLogger& logger() {
    static const TembraCore::TembraLogger instance("audio");
    return instance;
}

}  // namespace

std::shared_ptr<WebRTCEchoCanceller> WebRTCEchoCanceller::create() {
    auto canceller = adopting(aec_bridge_create());
    if (!canceller) {
        logger().error(
            "echo canceller: the audio processor could not be built; recording without echo "
            "cancellation");
    }
    return canceller;
}

std::shared_ptr<WebRTCEchoCanceller> WebRTCEchoCanceller::adopting(AecBridge* handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<WebRTCEchoCanceller>(new WebRTCEchoCanceller(handle));
}

WebRTCEchoCanceller::~WebRTCEchoCanceller() {
    aec_bridge_destroy(handle_);
}

void WebRTCEchoCanceller::processRender(const std::vector<float>& frame) {
    check(aec_bridge_process_render(handle_, frame.data(), frame.size()), "render frame");
}

std::vector<float> WebRTCEchoCanceller::processCapture(const std::vector<float>& frame) {
    std::vector<float> cleaned = frame;
    check(aec_bridge_process_capture(handle_, cleaned.data(), cleaned.size()), "capture frame");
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
