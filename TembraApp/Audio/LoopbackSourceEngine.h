#pragma once

#include <optional>
#include <string>

#include "TembraApp/Audio/SourceTapEngine.h"

namespace TembraApp {

// The third system-audio tier: a loopback source the user installed, chosen by name. The stream is
// bound to that source alone: when it cannot be selected the tier fails rather than recording
// whatever the server would pick instead (the microphone, as a rule).
class LoopbackSourceEngine final : public SourceTapEngine {
  public:
    LoopbackSourceEngine(std::string source, std::string server = {});

    // The first source whose name or description contains "BlackHole", in any letter case.
    static std::optional<std::string> findLoopbackSource(const std::string& server = {});

  private:
    Resolution resolve(bool resuming) override;

    const std::string source_;
};

}  // namespace TembraApp
