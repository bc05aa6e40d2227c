#pragma once

// Capture permissions on Linux, which has no capture permission prompt: a source the sound server
// lets us open counts as authorised, a refused connection or stream as denied. Asking therefore
// never prompts and answers what the probe finds.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Audio/CapturePermissionProviding.h"
#include "TembraCore/Audio/SystemAudioCaptureEngine.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

class CaptureTapOutcome;

class LinuxCapturePermissions : public TembraCore::CapturePermissionProviding {
  public:
    using ModelPresentProvider = std::function<Async::Task<bool>()>;

    // `systemEngine` serves only its tier probe; `tapOutcome` is where the system-audio capture
    // records its last tap start (the process-wide record unless a test gives its own).
    LinuxCapturePermissions(std::shared_ptr<TembraCore::SystemAudioCaptureEngine> systemEngine,
                            ModelPresentProvider modelPresentProvider,
                            CaptureTapOutcome* tapOutcome = nullptr);

    Async::Task<TembraCore::CapturePermissionState> microphonePermission() override;
    Async::Task<TembraCore::CapturePermissionState> requestMicrophonePermission() override;
    Async::Task<TembraCore::CapturePermissionState> screenRecordingPermission() override;
    Async::Task<TembraCore::CapturePermissionState> audioCapturePermission() override;
    Async::Task<TembraCore::AudioCapabilityBundle> capabilities() override;
    // Linux has no privacy settings page for capture: none.
    std::optional<std::string> microphoneSettingsURL() override;

  private:
    TembraCore::TembraLogger log_{"audio"};
    std::shared_ptr<TembraCore::SystemAudioCaptureEngine> systemEngine_;
    ModelPresentProvider modelPresentProvider_;
    CaptureTapOutcome* tapOutcome_;
};

}  // namespace TembraApp
