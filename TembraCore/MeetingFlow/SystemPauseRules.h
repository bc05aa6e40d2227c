#pragma once

// What a system signal, a move to the background, or a pause means for a recording.

#include <optional>
#include <string_view>

#include "TembraCore/Audio/PauseReason.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"

namespace TembraCore {

namespace SystemPausePolicy {
// Only with `continues` and no current pause: failing transcription and a critical thermal state
// pause; nothing else does.
std::optional<PauseReason> pauseReason(const SystemPauseSignal& signal,
                                       std::optional<PauseReason> currentPause,
                                       BackgroundCapturePosture posture);
}  // namespace SystemPausePolicy

namespace ScenePhaseRecordingRule {
enum class Action { detach, continueRecording, holdFinalize, none };
Action action(BackgroundCapturePosture posture, const MeetingFlowState& state);
}  // namespace ScenePhaseRecordingRule

namespace RecordingPausedNotice {
inline constexpr std::string_view identifier = "tembra.recording.paused";
enum class Change { post, withdraw, none };
// In the background, for a pause the user did not ask for.
bool shouldPost(std::optional<PauseReason> pauseReason, bool isBackgrounded);
Change change(bool isPosted, bool shouldPost);
}  // namespace RecordingPausedNotice

}  // namespace TembraCore
