#pragma once

// The input devices of the sound server (its sources, without the monitors of outputs), the
// default input's name, and change notifications. Queries and listeners never throw: a server
// that cannot be reached gives empty answers and a logged failure.
//
// Listener callbacks run on the registration's own sound-server thread, never on the caller's:
// hop to your own executor for real work. A callback may cancel its own registration.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraApp/Audio/AudioListenerCancellable.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraApp::LinuxAudioInputDevices {

// The name the application gives itself on the sound server.
inline constexpr const char* clientName = "Tembra";

using Cancellable = AudioListenerCancellable;

// Sources that capture (monitors of outputs left out), in server order; the uid is the source
// name and the name its description (the uid when it has none).
std::vector<TembraCore::AudioInputDevice> inputDevices();
// The description of the server's default source; none when there is none or no server.
std::optional<std::string> defaultInputDeviceName();
// Calls `onChange` when a source comes or goes and when the default source changes.
std::unique_ptr<Cancellable> listen(std::function<void()> onChange);

// The registration under listen(), shared with the device-loss listener.
struct Watch {
    bool deviceList = true;
    bool defaultInput = true;
};
struct WatchResult {
    std::unique_ptr<Cancellable> registration;
    // Why nothing is watched (the registration then does nothing); empty on success.
    std::string failure;
};
WatchResult watch(Watch what, std::function<void()> onChange);

}  // namespace TembraApp::LinuxAudioInputDevices
