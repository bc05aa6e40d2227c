#pragma once

// The sound server's input devices as the design system reads them: the live and record screens
// name the chosen microphone through this.

#include "TembraApp/Audio/LiveInputDeviceReader.h"
#include "TembraDesignSystem/Settings/InputDeviceReading.h"

namespace TembraApp {

class LiveInputDeviceReading final : public TembraDesignSystem::InputDeviceReading {
  public:
    Async::Task<std::vector<TembraCore::AudioInputDevice>> devices() const override;
    Async::Task<std::optional<std::string>> defaultInputName() const override;
    Async::Channel<std::monostate> changes() const override;

  private:
    LiveInputDeviceReader reader_;
};

}  // namespace TembraApp
