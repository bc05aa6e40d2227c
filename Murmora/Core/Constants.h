#pragma once

// Constants shared across the engine's stages.

#include <cstdint>
#include <string_view>

namespace Murmora::Constants {

// Tokens decoded per window at most, for callers without a value of their own.
inline constexpr int defaultSampleLength = 224;
// Samples in one audio window: 30 seconds at 16 kHz.
inline constexpr int windowSampleCount = 480000;
// Frames read from an audio file at a time when the caller sets no read size.
inline constexpr std::int64_t fileReadFrameCount = 1323000;
inline constexpr int sampleRate = 16000;
// Seconds between two neighbouring timestamp tokens.
inline constexpr float secondsPerTimeToken = 0.02f;
inline constexpr std::string_view englishCode = "en";
// The default of the configuration's model endpoint. Empty: the model-hub client's own default
// address, which deployments set through the hub client's settings.
inline constexpr std::string_view hubEndpoint = "";

}  // namespace Murmora::Constants
