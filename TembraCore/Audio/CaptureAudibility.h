#pragma once

#include <span>

namespace TembraCore {

// When a chunk counts as audible: its RMS level is at least audibleFloorDB. An empty or silent
// chunk never is; a single loud sample counts through the chunk's mean, not its peak.
namespace CaptureAudibility {
inline constexpr float audibleFloorDB = -50.0f;
bool isAudible(std::span<const float> samples);
}  // namespace CaptureAudibility

}  // namespace TembraCore
