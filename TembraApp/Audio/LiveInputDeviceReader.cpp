#include "TembraApp/Audio/LiveInputDeviceReader.h"

#include <memory>

#include "TembraApp/Audio/LinuxAudioInputDevices.h"

namespace TembraApp {

Async::Task<std::vector<TembraCore::AudioInputDevice>> LiveInputDeviceReader::inputDevices() const {
    co_return LinuxAudioInputDevices::inputDevices();
}

Async::Task<std::optional<std::string>> LiveInputDeviceReader::defaultInputDeviceName() const {
    co_return LinuxAudioInputDevices::defaultInputDeviceName();
}

Async::Channel<std::monostate> LiveInputDeviceReader::deviceChanges() const {
    Async::Channel<std::monostate> changes(Async::BufferingPolicy::unbounded());
    std::shared_ptr<LinuxAudioInputDevices::Cancellable> registration =
        LinuxAudioInputDevices::listen([changes] { changes.yield(std::monostate{}); });
    changes.onTermination([registration](Async::Termination) { registration->cancel(); });
    return changes;
}

}  // namespace TembraApp
