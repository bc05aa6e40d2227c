#include "TembraApp/Transcription/StreamingConfig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraCore/Transcription/StreamingBufferFrame.h"

namespace TembraApp {

namespace streaming_config_detail {

[[noreturn]] void fatal(const char* what) {
    std::fprintf(stderr, "fatal: %s\n", what);
    std::abort();
}

}  // namespace streaming_config_detail

std::optional<const char*> StreamingConfig::violation(double hop, double maximum, double reset,
                                                      double threshold) {
    // Written so that a NaN fails every comparison and so every check.
    if (!(hop > 0))
        return "streaming hop must be positive";
    if (!(hop <= reset && reset <= maximum && hop <= maximum))
        return "streaming hop, stall reset and maximum decode must be in increasing order";
    if (!(threshold >= 0 && threshold <= 1))
        return "no-speech threshold must lie in 0…1";
    return std::nullopt;
}

StreamingConfig::StreamingConfig(double hop, double maximum, double reset, double threshold)
    : emitHopSeconds(hop),
      maxDecodeSeconds(maximum),
      stallResetSeconds(reset),
      noSpeechThreshold(threshold) {
    if (auto reason = violation(hop, maximum, reset, threshold))
        streaming_config_detail::fatal(*reason);
}

std::int64_t sampleCount(double seconds) {
    const double product = seconds * 16000.0;
    if (!std::isfinite(product) || product >= 9.2233720368547758e18 ||
        product <= -9.2233720368547758e18)
        streaming_config_detail::fatal("sample count out of range");
    return static_cast<std::int64_t>(product);
}

namespace TranscriptionStreamingFlag {

const char* key() {
    static const std::string stored(TembraCore::StreamingDefault::key);
    return stored.c_str();
}

bool isEnabled(const TembraCore::DevicePreferences& preferences) {
    return TembraCore::StreamingDefault::isEnabled(preferences.boolValue(key()));
}

StreamingMode streamingMode(const TembraCore::DevicePreferences& preferences) {
    return isEnabled(preferences) ? StreamingMode::streaming(StreamingConfig::defaultConfig())
                                  : StreamingMode::legacyWindow();
}

std::int64_t crossChannelSkewMs(const TembraCore::DevicePreferences& preferences) {
    return isEnabled(preferences) ? 4000 : 35000;
}

}  // namespace TranscriptionStreamingFlag

}  // namespace TembraApp
