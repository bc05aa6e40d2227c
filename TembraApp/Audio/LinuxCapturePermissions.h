#pragma once

// Capture permissions on Linux, which has no capture permission prompt: a source the sound server
// lets us open counts as authorised, a refused connection or stream as denied. Asking therefore
// never prompts and answers what the probe finds.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraApp/Audio/TapOutcomeRecord.h"
#include "TembraCore/Audio/CapturePermissionProviding.h"
#include "TembraCore/Audio/SystemAudioCaptureEngine.h"

namespace TembraApp {

class LinuxCapturePermissions : public TembraCore::CapturePermissionProviding {
  public:
    using ModelPresentProvider = std::function<Async::Task<bool>()>;

    // `systemEngine` serves only its tier probe; `tapOutcome` is where the recording's
    // system-audio capture records its last tap attempt (none: nothing was tried).
    LinuxCapturePermissions(std::shared_ptr<TembraCore::SystemAudioCaptureEngine> systemEngine,
                            ModelPresentProvider modelPresentProvider,
                            std::shared_ptr<const TapOutcomeRecord> tapOutcome);

    // Linux has no screen-capture permission: the second system-audio path goes through the same
    // sound server, so a server that accepts us is the permission. Blocks briefly.
    static bool screenCaptureAllowed();

    Async::Task<TembraCore::CapturePermissionState> microphonePermission() override;
    Async::Task<TembraCore::CapturePermissionState> requestMicrophonePermission() override;
    Async::Task<TembraCore::CapturePermissionState> screenRecordingPermission() override;
    Async::Task<TembraCore::CapturePermissionState> audioCapturePermission() override;
    Async::Task<TembraCore::AudioCapabilityBundle> capabilities() override;
    // Linux has no privacy settings page for capture: none.
    std::optional<std::string> microphoneSettingsURL() override;

  private:
    TembraCore::CapturePermissionState lastTapOutcome() const;

    std::shared_ptr<TembraCore::SystemAudioCaptureEngine> systemEngine_;
    ModelPresentProvider modelPresentProvider_;
    std::shared_ptr<const TapOutcomeRecord> tapOutcome_;
};

}  // namespace TembraApp
