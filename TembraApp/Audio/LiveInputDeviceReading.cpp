#include "TembraApp/Audio/LiveInputDeviceReading.h"

namespace TembraApp {

Async::Task<std::vector<TembraCore::AudioInputDevice>> LiveInputDeviceReading::devices() const {
    return reader_.inputDevices();
}

Async::Task<std::optional<std::string>> LiveInputDeviceReading::defaultInputName() const {
    return reader_.defaultInputDeviceName();
}

Async::Channel<std::monostate> LiveInputDeviceReading::changes() const {
    return reader_.deviceChanges();
}

}  // namespace TembraApp
