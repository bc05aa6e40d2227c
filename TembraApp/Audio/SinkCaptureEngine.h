#pragma once

#include <string>

#include "TembraApp/Audio/SourceTapEngine.h"

namespace TembraApp {

// The second system-audio tier: a stream that captures the default output device itself rather
// than its monitor source, which servers built on PipeWire offer. On a server that does not offer
// it the tier is unavailable and start fails.
class SinkCaptureEngine final : public SourceTapEngine {
  public:
    explicit SinkCaptureEngine(std::string server = {});

    static bool canStart(const std::string& server = {});

  private:
    Resolution resolve(bool resuming) override;
};

}  // namespace TembraApp
