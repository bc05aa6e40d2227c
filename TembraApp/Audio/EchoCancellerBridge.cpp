#include "TembraApp/Audio/EchoCancellerBridge.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace TembraApp {

struct AecBridge {
    std::unique_ptr<webrtc::AudioProcessing> processor;
};

namespace {

constexpr int sampleRateHz = 16000;
// The library's "no value yet" for the echo return loss and its enhancement.
constexpr int absentLevel = -100;
// The library's answer to a delay outside 0-500 ms: it clamped the delay and goes on, so the frame
// is cleaned all the same.
constexpr int delayWarning = webrtc::AudioProcessing::kBadStreamParameterWarning;

const webrtc::StreamConfig& frameFormat() {
    static const webrtc::StreamConfig format(sampleRateHz, 1);
    return format;
}

std::int32_t checkFrame(AecBridge* handle, const float* samples, std::size_t count) {
    if (handle == nullptr) {
        return aecBridgeNullPointer;
    }
    // Length first: an empty frame may well come with a null pointer, and its length is the fault.
    if (count != aecBridgeFrameLength) {
        return aecBridgeBadFrameLength;
    }
    return samples == nullptr ? aecBridgeNullPointer : aecBridgeOK;
}

// Only the acoustic echo canceller runs. Noise suppression, gain control, the high-pass filter,
// voice detection and level estimation are off at creation; the experimental gain controller and
// the transient suppressor are switched off explicitly because the library's configuration
// defaults the former to on.
//
// The canceller follows the delay it is told (delay-agnostic mode off): left to find the delay
// itself, it took tens of seconds to follow echoes of 250 ms and more, removing 1-4 dB meanwhile,
// while told the delay the echo estimator measures it removed 27 dB or more at 0-400 ms. Low
// suppression: over a room's response it still removed 27 dB or more of echo alone at every
// delay, and it kept the most of a near speaker talking over the echo (the moderate and high
// levels made weak-echo double talk sound less like the speaker than the raw microphone did).
std::unique_ptr<webrtc::AudioProcessing> makeProcessor() {
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    config.Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(false));
    std::unique_ptr<webrtc::AudioProcessing> processor(webrtc::AudioProcessing::Create(config));
    if (!processor) {
        return nullptr;
    }
    webrtc::EchoCancellation* canceller = processor->echo_cancellation();
    const int statuses[] = {
        canceller->enable_drift_compensation(false),
        canceller->enable_metrics(true),
        canceller->enable_delay_logging(true),
        canceller->set_suppression_level(webrtc::EchoCancellation::kLowSuppression),
        canceller->Enable(true),
    };
    const bool allSucceeded = std::all_of(std::begin(statuses), std::end(statuses),
                                          [](int status) { return status == 0; });
    if (!allSucceeded || !canceller->is_enabled()) {
        return nullptr;
    }
    return processor;
}

double decibelsOrNaN(int level) {
    return level == absentLevel ? std::numeric_limits<double>::quiet_NaN()
                                : static_cast<double>(level);
}

}  // namespace

AecBridge* aec_bridge_create() {
    auto processor = makeProcessor();
    if (!processor) {
        return nullptr;
    }
    return new AecBridge{std::move(processor)};
}

void aec_bridge_destroy(AecBridge* handle) {
    delete handle;
}

std::int32_t aec_bridge_process_render(AecBridge* handle, const float* samples, std::size_t count) {
    if (const auto status = checkFrame(handle, samples, count); status != aecBridgeOK) {
        return status;
    }
    // The library may write the reverse stream back; the caller's samples stay untouched.
    std::array<float, aecBridgeFrameLength> scratch;
    const float* source[] = {samples};
    float* destination[] = {scratch.data()};
    return handle->processor->ProcessReverseStream(source, frameFormat(), frameFormat(),
                                                   destination);
}

std::int32_t aec_bridge_process_capture(AecBridge* handle, float* samples, std::size_t count,
                                        std::int32_t delayMs) {
    if (const auto status = checkFrame(handle, samples, count); status != aecBridgeOK) {
        return status;
    }
    webrtc::AudioProcessing& processor = *handle->processor;
    const int delayStatus = processor.set_stream_delay_ms(delayMs);
    if (delayStatus != 0 && delayStatus != delayWarning) {
        return delayStatus;
    }
    // Cleaned into a scratch frame and copied back only on success, so that a failed call leaves
    // the microphone's samples as they came rather than half processed.
    std::array<float, aecBridgeFrameLength> cleaned;
    const float* source[] = {samples};
    float* destination[] = {cleaned.data()};
    const int status = processor.ProcessStream(source, frameFormat(), frameFormat(), destination);
    if (status != 0) {
        return status;
    }
    // The library now and then answers success with a frame of NaNs; passed on, they would poison
    // everything downstream of the microphone.
    if (!std::all_of(cleaned.begin(), cleaned.end(), [](float x) { return std::isfinite(x); })) {
        return aecBridgeNonFiniteOutput;
    }
    std::copy(cleaned.begin(), cleaned.end(), samples);
    return aecBridgeOK;
}

std::int32_t aec_bridge_get_stats(AecBridge* handle, AecBridgeStats* stats) {
    if (handle == nullptr || stats == nullptr) {
        return aecBridgeNullPointer;
    }
    webrtc::EchoCancellation* canceller = handle->processor->echo_cancellation();
    webrtc::EchoCancellation::Metrics metrics{};
    if (const int status = canceller->GetMetrics(&metrics); status != 0) {
        return status;
    }
    int medianDelayMs = -1;
    int deviationMs = -1;
    float poorDelayFraction = -1;
    if (const int status =
            canceller->GetDelayMetrics(&medianDelayMs, &deviationMs, &poorDelayFraction);
        status != 0) {
        return status;
    }
    stats->erle_db = decibelsOrNaN(metrics.echo_return_loss_enhancement.instant);
    stats->erl_db = decibelsOrNaN(metrics.echo_return_loss.instant);
    stats->delay_ms = medianDelayMs < 0 ? -1 : medianDelayMs;
    return aecBridgeOK;
}

}  // namespace TembraApp
