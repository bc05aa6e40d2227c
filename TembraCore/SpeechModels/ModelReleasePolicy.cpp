#include "TembraCore/SpeechModels/ModelReleasePolicy.h"

namespace TembraCore {

std::string_view rawValue(ModelReleaseTrigger trigger) {
    switch (trigger) {
        case ModelReleaseTrigger::idleTimer:
            return "idleTimer";
        case ModelReleaseTrigger::memoryPressure:
            return "memoryPressure";
        case ModelReleaseTrigger::modelSuperseded:
            return "modelSuperseded";
    }
    return "idleTimer";
}

namespace ModelReleasePolicy {

bool isQuiescent(const MeetingFlowState& flowState, bool isAutoRecordCountdownLive,
                 bool isWarmupInFlight) {
    return !flowState.isInFlight() && !isAutoRecordCountdownLive && !isWarmupInFlight;
}

bool shouldRelease(const Input& input) {
    if (!input.isModelResident)
        return false;
    if (!isQuiescent(input.flowState, input.isAutoRecordCountdownLive, input.isWarmupInFlight))
        return false;
    if (input.trigger != ModelReleaseTrigger::idleTimer)
        return true;
    return input.settledIdleMs >= idleReleaseMs;
}

}  // namespace ModelReleasePolicy

std::int64_t ModelIdleTracker::observe(bool isIdle, std::int64_t nowMs) {
    if (!isIdle) {
        settledSinceMs.reset();
        return 0;
    }
    if (settledSinceMs && *settledSinceMs <= nowMs)
        return nowMs - *settledSinceMs;
    settledSinceMs = nowMs;
    return 0;
}

}  // namespace TembraCore
