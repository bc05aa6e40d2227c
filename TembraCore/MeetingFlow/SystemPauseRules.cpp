#include "TembraCore/MeetingFlow/SystemPauseRules.h"

namespace TembraCore {

namespace SystemPausePolicy {

std::optional<PauseReason> pauseReason(const SystemPauseSignal& signal,
                                       std::optional<PauseReason> currentPause,
                                       BackgroundCapturePosture posture) {
    if (posture != BackgroundCapturePosture::continues || currentPause)
        return std::nullopt;
    if (std::holds_alternative<SystemPauseSignal::TranscriptionFailing>(signal.value))
        return PauseReason::transcriptionFailed;
    const auto& thermal = std::get<SystemPauseSignal::Thermal>(signal.value);
    if (thermal.state == ThermalState::critical)
        return PauseReason::thermal;
    return std::nullopt;
}

}  // namespace SystemPausePolicy

namespace ScenePhaseRecordingRule {

Action action(BackgroundCapturePosture posture, const MeetingFlowState& state) {
    if (posture == BackgroundCapturePosture::endsWhenBackgrounded)
        return Action::detach;
    using Kind = MeetingFlowState::Kind;
    switch (state.kind()) {
        case Kind::recording:
            return Action::continueRecording;
        case Kind::stopping:
        case Kind::summarizing:
            return Action::holdFinalize;
        case Kind::validating:
            return Action::detach;
        default:
            return Action::none;
    }
}

}  // namespace ScenePhaseRecordingRule

namespace RecordingPausedNotice {

bool shouldPost(std::optional<PauseReason> pauseReason, bool isBackgrounded) {
    return isBackgrounded && pauseReason && *pauseReason != PauseReason::user;
}

Change change(bool isPosted, bool shouldPost) {
    if (shouldPost == isPosted)
        return Change::none;
    return shouldPost ? Change::post : Change::withdraw;
}

}  // namespace RecordingPausedNotice

}  // namespace TembraCore
