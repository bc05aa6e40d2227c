#pragma once

// The input devices for the settings screens: the list, the default input's name, and a stream
// with one empty value per change of either.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Channel.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraApp {

struct LiveInputDeviceReader {
    Async::Task<std::vector<TembraCore::AudioInputDevice>> inputDevices() const;
    Async::Task<std::optional<std::string>> defaultInputDeviceName() const;
    // A new stream that watches the server from now on; its registration is removed when the
    // stream ends (its consuming task is cancelled, or it is finished).
    Async::Channel<std::monostate> deviceChanges() const;
};

}  // namespace TembraApp
