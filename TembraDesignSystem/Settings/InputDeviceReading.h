#pragma once

// The capture input devices the live and record screens offer: the list, the name of the system
// default input, and a stream of change signals. The application adapts the sound server to it.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraDesignSystem {

class InputDeviceReading {
  public:
    virtual ~InputDeviceReading() = default;
    // The devices that can be recorded from, in the server's order. Never fails: an unreachable
    // server gives an empty list.
    virtual Async::Task<std::vector<TembraCore::AudioInputDevice>> devices() const = 0;
    // The system default input's name; none when unknown.
    virtual Async::Task<std::optional<std::string>> defaultInputName() const = 0;
    // A new stream with one signal each time the device set or the default input changes; the
    // watch ends with the stream (its consumer cancelled, or the stream finished).
    virtual Async::Channel<std::monostate> changes() const = 0;
};

}  // namespace TembraDesignSystem
