#include "TembraApp/Audio/AudioCaptureComposition.h"

#include <chrono>

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TembraApp/Audio/LinuxAppNapPrevention.h"
#include "TembraApp/Audio/LinuxCapturePermissions.h"
#include "TembraApp/Audio/LinuxMicrophoneCapture.h"
#include "TembraApp/Audio/LinuxSystemAudioCapture.h"
#include "TembraApp/Audio/TapOutcomeRecord.h"
#include "TembraApp/Audio/WebRTCEchoCanceller.h"
#include "TembraCore/Audio/CaptureStarvationWatchdog.h"
#include "TembraCore/Audio/DualStreamCaptureManager.h"
#include "TembraCore/Preferences/DevicePreferences.h"

namespace TembraApp::AudioCaptureComposition {

namespace {

std::shared_ptr<TembraCore::SystemAudioCaptureEngine> makeSystemAudioCapture(
    std::shared_ptr<TapOutcomeRecord> outcome) {
    return std::make_shared<LinuxSystemAudioCapture>(LinuxCapturePermissions::screenCaptureAllowed,
                                                     std::move(outcome));
}

}  // namespace

std::optional<std::string> preferencesFile() {
    const auto file = TembraCore::DevicePreferences::defaultFile();
    if (!file)
        return std::nullopt;
    return file->string();
}

std::optional<std::string> preferredInputDeviceUID() {
    const auto file = TembraCore::DevicePreferences::defaultFile();
    if (!file)
        return std::nullopt;
    std::optional<std::string> uid =
        TembraCore::DevicePreferences(*file).stringValue(inputDeviceKey);
    if (uid && uid->empty())
        return std::nullopt;
    return uid;
}

std::int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<TapOutcomeRecord> tapOutcome() {
    static const auto record = std::make_shared<TapOutcomeRecord>();
    return record;
}

std::shared_ptr<TembraCore::AudioCaptureManagerProtocol> makeMicrophone(
    std::function<std::uint64_t()> syncAnchorProvider) {
    return LinuxMicrophoneCapture::make(TembraCore::CaptureSource::mic, preferredInputDeviceUID(),
                                        std::move(syncAnchorProvider));
}

std::shared_ptr<TembraCore::AudioCaptureManagerProtocol> makeMicrophone() {
    return makeMicrophone(Audio::monotonicNanoseconds);
}

std::shared_ptr<TembraCore::DualStreamCaptureManagerProtocol> makeCaptureManager() {
    TembraCore::DualStreamCaptureManager::Configuration configuration;
    configuration.micFactory = [](TembraCore::DualStreamCaptureManager::AnchorProvider anchor) {
        return makeMicrophone(std::move(anchor));
    };
    configuration.systemEngine = makeSystemAudioCapture(tapOutcome());
    configuration.appNap = std::make_shared<LinuxAppNapPrevention>();
    configuration.driftLogInterval = std::chrono::seconds(5);
    configuration.clock = Audio::monotonicNanoseconds;
    configuration.nowMs = wallClockMs;
    configuration.starvationCheckInterval = std::chrono::seconds(1);
    configuration.monotonicMs = TembraCore::CaptureStarvationWatchdog::monotonicMillisecondsClock();
    return TembraCore::DualStreamCaptureManager::make(std::move(configuration));
}

std::optional<double> defaultOutputLatencyMs(const std::string& server) {
    try {
        Audio::PulseContext context("Tembra", server);
        const std::string name = context.serverInfo().defaultSinkName;
        for (const auto& sink : context.sinks()) {
            if (sink.name == name && sink.latencyMicroseconds > 0)
                return static_cast<double>(sink.latencyMicroseconds) / 1000;
        }
    } catch (const Audio::Error&) {
    }
    return std::nullopt;
}

std::shared_ptr<TembraCore::EchoCancelling> makeEchoCanceller() {
    WebRTCEchoCanceller::Options options;
    options.outputLatencyMs = [] { return defaultOutputLatencyMs(); };
    return WebRTCEchoCanceller::create(std::move(options));
}

// The provider's own system-audio capture only probes; the tap outcome it reports is the one the
// recordings' captures write.
std::shared_ptr<TembraCore::CapturePermissionProviding> makePermissions(
    std::function<Async::Task<bool>()> modelPresentProvider) {
    return std::make_shared<LinuxCapturePermissions>(makeSystemAudioCapture(nullptr),
                                                     std::move(modelPresentProvider), tapOutcome());
}

}  // namespace TembraApp::AudioCaptureComposition
