#include "TembraCore/Audio/CaptureAudibility.h"

#include "TembraCore/Audio/RMSLevelMeter.h"

namespace TembraCore::CaptureAudibility {

bool isAudible(std::span<const float> samples) {
    const auto level = RMSLevelMeter::dBFS(samples);
    return level && *level >= audibleFloorDB;
}

}  // namespace TembraCore::CaptureAudibility
