#pragma once

// How a Whisper provider decodes its channel: short hops over a growing buffer, or fixed 30-second
// windows, chosen per device by the streaming switch.

#include <cstdint>
#include <optional>

namespace TembraCore {
class DevicePreferences;
}

namespace TembraApp {

struct StreamingConfig {
    double emitHopSeconds = 1.5;   // new audio between two hop decodes
    double maxDecodeSeconds = 15;  // undecoded audio past this triggers a stall reset
    double stallResetSeconds = 6;  // newest audio a stall reset keeps
    double noSpeechThreshold =
        0.6;  // no-speech probability (0…1) at or above which a hop is dropped

    // Stops the process when the values break the hop ≤ reset ≤ maximum order, the hop is not
    // positive, the threshold leaves 0…1, or any value is not a number.
    StreamingConfig(double emitHopSeconds, double maxDecodeSeconds, double stallResetSeconds,
                    double noSpeechThreshold);
    StreamingConfig() = default;

    static StreamingConfig defaultConfig() { return {}; }
    // The reason a set of values is refused, or none.
    static std::optional<const char*> violation(double emitHopSeconds, double maxDecodeSeconds,
                                                double stallResetSeconds, double noSpeechThreshold);

    bool operator==(const StreamingConfig&) const = default;
};

// A duration as a count of 16 kHz samples, truncated toward zero; a non-finite or out-of-range
// product stops the process.
std::int64_t sampleCount(double seconds);

// `streaming` carries its configuration; none means the fixed-window mode.
struct StreamingMode {
    std::optional<StreamingConfig> streamingConfig;

    static StreamingMode streaming(StreamingConfig config) { return {config}; }
    static StreamingMode legacyWindow() { return {}; }
    bool isStreaming() const { return streamingConfig.has_value(); }

    bool operator==(const StreamingMode&) const = default;
};

namespace TranscriptionStreamingFlag {
const char* key();
// Only a stored Boolean false turns streaming off.
bool isEnabled(const TembraCore::DevicePreferences& preferences);
StreamingMode streamingMode(const TembraCore::DevicePreferences& preferences);
// Milliseconds the manager lets one channel run ahead of the other.
std::int64_t crossChannelSkewMs(const TembraCore::DevicePreferences& preferences);
}  // namespace TranscriptionStreamingFlag

}  // namespace TembraApp
