#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace TembraApp {

// A flat bridge around the audio-processing library's echo canceller, so that nothing outside
// EchoCancellerBridge.cpp depends on the library's headers or its version. Frames are 10 ms of
// 16 kHz mono 32-bit float audio in [-1, 1], exactly aecBridgeFrameLength samples.

inline constexpr std::size_t aecBridgeFrameLength = 160;

// Status codes of the frame and statistics calls: 0 is success, any negative value a failure. The
// bridge answers the three below itself; any other negative value is the library's own error code.
inline constexpr std::int32_t aecBridgeOK = 0;
inline constexpr std::int32_t aecBridgeNullPointer = -1;
inline constexpr std::int32_t aecBridgeBadFrameLength = -8;
// The library claimed success but its cleaned frame held a NaN or an infinity.
inline constexpr std::int32_t aecBridgeNonFiniteOutput = -100;

// The echo statistics of the library: NaN (the two dB values) or -1 (the delay) stand for a value
// the library does not have (yet).
struct AecBridgeStats {
    double erle_db = std::numeric_limits<double>::quiet_NaN();
    double erl_db = std::numeric_limits<double>::quiet_NaN();
    std::int32_t delay_ms = -1;
};

// Opaque: one record per canceller, owning the library's processor.
struct AecBridge;

// Builds the processor, echo canceller on (extended filter, low suppression, following the delay
// it is told) and every other stage off; null when the library cannot build or configure it.
AecBridge* aec_bridge_create();

// Frees the record and its processor; a null handle is ignored.
void aec_bridge_destroy(AecBridge* handle);

// Hands one far-end frame to the canceller as its echo reference. The samples are not changed.
std::int32_t aec_bridge_process_render(AecBridge* handle, const float* samples, std::size_t count);

// Cleans one near-end frame of the far end's echo, in place. `delayMs` is how long before this
// frame the far-end frame holding the start of its echo was handed to the bridge (the library
// cleans nothing without it); a value outside 0-500 ms is clamped by the library. On any failure
// the frame is left as it came. The cleaned frame lags the frame handed in by
// aecBridgeOutputLagSamples.
std::int32_t aec_bridge_process_capture(AecBridge* handle, float* samples, std::size_t count,
                                        std::int32_t delayMs);

// The library's canceller returns its input delayed by this many samples (7 ms at 16 kHz).
inline constexpr std::size_t aecBridgeOutputLagSamples = 112;

// Fills `stats` with the library's current reading. A null handle or record answers
// aecBridgeNullPointer and leaves the record untouched.
std::int32_t aec_bridge_get_stats(AecBridge* handle, AecBridgeStats* stats);

}  // namespace TembraApp
