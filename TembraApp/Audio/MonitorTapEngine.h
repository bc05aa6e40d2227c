#pragma once

#include <optional>
#include <string>

#include "TembraApp/Audio/SourceTapEngine.h"

namespace TembraApp {

// The first system-audio tier: the monitor source of the default output device, which carries
// everything the other applications play. It follows the default output: when the user switches
// to a headset mid-recording, the leg goes on recording the headset's monitor.
class MonitorTapEngine final : public SourceTapEngine {
  public:
    // `server` empty means the usual server lookup.
    explicit MonitorTapEngine(std::string server = {});
    ~MonitorTapEngine() override;

    // Whether a start would find an output to tap, without starting anything.
    static bool canStart(const std::string& server = {});

  private:
    Resolution resolve(bool resuming) override;
    std::optional<std::string> currentDefaultSource(Audio::PulseContext& context) override;
};

}  // namespace TembraApp
