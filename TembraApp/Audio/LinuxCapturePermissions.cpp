#include "TembraApp/Audio/LinuxCapturePermissions.h"

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/LinuxAudioInputDevices.h"

namespace TembraApp {

using TembraCore::CapturePermissionState;

namespace {

// Opens the default source, paused, and closes it again. No source at all leaves the question
// open: there is nothing the server could refuse.
CapturePermissionState probeMicrophone() {
    std::unique_ptr<Audio::PulseContext> context;
    try {
        context = std::make_unique<Audio::PulseContext>(LinuxAudioInputDevices::clientName);
    } catch (const Audio::PulseError&) {
        return CapturePermissionState::denied;
    }
    try {
        if (context->serverInfo().defaultSourceName.empty())
            return CapturePermissionState::undetermined;
        Audio::PulseRecordOptions options;
        options.sampleRate = 16000;
        options.startCorked = true;
        options.streamName = "Microphone check";
        context->record(options)->stop();
        return CapturePermissionState::authorized;
    } catch (const Audio::PulseError&) {
        return CapturePermissionState::denied;
    }
}

}  // namespace

LinuxCapturePermissions::LinuxCapturePermissions(
    std::shared_ptr<TembraCore::SystemAudioCaptureEngine> systemEngine,
    ModelPresentProvider modelPresentProvider, std::shared_ptr<const TapOutcomeRecord> tapOutcome)
    : systemEngine_(std::move(systemEngine)),
      modelPresentProvider_(std::move(modelPresentProvider)),
      tapOutcome_(std::move(tapOutcome)) {}

Async::Task<CapturePermissionState> LinuxCapturePermissions::microphonePermission() {
    co_return probeMicrophone();
}

Async::Task<CapturePermissionState> LinuxCapturePermissions::requestMicrophonePermission() {
    co_return probeMicrophone();
}

bool LinuxCapturePermissions::screenCaptureAllowed() {
    try {
        Audio::PulseContext context(LinuxAudioInputDevices::clientName);
        return true;
    } catch (const Audio::PulseError&) {
        return false;
    }
}

Async::Task<CapturePermissionState> LinuxCapturePermissions::screenRecordingPermission() {
    co_return screenCaptureAllowed() ? CapturePermissionState::authorized
                                     : CapturePermissionState::denied;
}

Async::Task<CapturePermissionState> LinuxCapturePermissions::audioCapturePermission() {
    co_return lastTapOutcome();
}

Async::Task<TembraCore::AudioCapabilityBundle> LinuxCapturePermissions::capabilities() {
    Async::Executor& pool = Async::ThreadPool::shared();
    auto microphoneProbe = [this] { return microphonePermission(); };
    auto screenProbe = [this] { return screenRecordingPermission(); };
    auto tierProbe = [this] { return systemEngine_->probeTier(); };
    auto modelProbe = [this]() -> Async::Task<bool> {
        if (!modelPresentProvider_)
            co_return false;
        const bool present = co_await modelPresentProvider_();
        co_return present;
    };
    const auto microphone = Async::spawn(pool, microphoneProbe);
    const auto screen = Async::spawn(pool, screenProbe);
    const auto tier = Async::spawn(pool, tierProbe);
    const auto model = Async::spawn(pool, modelProbe);

    TembraCore::AudioCapabilityBundle bundle;
    bundle.audioCapturePermission = lastTapOutcome();
    bundle.hasUsableInputDevice = !LinuxAudioInputDevices::inputDevices().empty();
    const CapturePermissionState micPermission = co_await microphone.value();
    bundle.micPermission = micPermission;
    const bool modelPresent = co_await model.value();
    bundle.modelPresent = modelPresent;
    const CapturePermissionState screenPermission = co_await screen.value();
    bundle.screenRecordingPermission = screenPermission;
    const TembraCore::SystemAudioTier availability = co_await tier.value();
    bundle.systemAudioAvailability = availability;
    co_return bundle;
}

CapturePermissionState LinuxCapturePermissions::lastTapOutcome() const {
    return tapOutcome_ ? tapOutcome_->get() : CapturePermissionState::undetermined;
}

std::optional<std::string> LinuxCapturePermissions::microphoneSettingsURL() {
    return std::nullopt;
}

}  // namespace TembraApp
