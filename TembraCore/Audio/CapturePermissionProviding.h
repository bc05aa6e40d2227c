#pragma once

#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraCore {

// Permission probes and the capability bundle for onboarding, settings and the pre-recording
// checks.
class CapturePermissionProviding {
  public:
    virtual ~CapturePermissionProviding() = default;

    virtual Async::Task<CapturePermissionState> microphonePermission() = 0;
    // Answers at once when the state is known; asks the user when it is undetermined.
    virtual Async::Task<CapturePermissionState> requestMicrophonePermission() = 0;
    virtual Async::Task<CapturePermissionState> screenRecordingPermission() = 0;
    // The outcome recorded for the last process-tap attempt.
    virtual Async::Task<CapturePermissionState> audioCapturePermission() = 0;
    virtual Async::Task<AudioCapabilityBundle> capabilities() = 0;
    // The system-settings link to the microphone privacy section; none when it cannot be parsed.
    virtual std::optional<std::string> microphoneSettingsURL() = 0;
};

}  // namespace TembraCore
