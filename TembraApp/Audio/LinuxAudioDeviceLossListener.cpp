#include "TembraApp/Audio/LinuxAudioDeviceLossListener.h"

#include "TembraApp/Audio/LinuxAudioInputDevices.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp::LinuxAudioDeviceLossListener {

std::unique_ptr<Cancellable> listen(bool chosen, std::function<void()> onChange) {
    LinuxAudioInputDevices::WatchResult result =
        LinuxAudioInputDevices::watch({chosen, true}, std::move(onChange));
    if (result.failure.empty())
        return std::move(result.registration);
    // One connection serves both properties, so both go unwatched together.
    const std::string flag = chosen ? "true" : "false";
    const TembraCore::TembraLogger log("audio");
    if (chosen)
        log.error("device-loss listener: add failed (status=" + result.failure +
                  ", selector=devices, chosen=" + flag + ")");
    log.error("device-loss listener: add failed (status=" + result.failure +
              ", selector=defaultInput, chosen=" + flag + ")");
    return std::move(result.registration);
}

}  // namespace TembraApp::LinuxAudioDeviceLossListener
