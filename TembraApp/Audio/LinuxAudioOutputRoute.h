#pragma once

// Where the default output plays, for the echo-risk hint: the built-in card's speakers (true), its
// headphone or headset jack (false), or another device or an unreadable route (none). Changes of
// the default sink, and of the default sink's active port, are reported to the observer's callback
// on the route's own sound-server thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "TembraCore/Audio/AudioOutputRouteObserving.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace Audio {
struct PulseSinkInfo;
}

namespace TembraApp {

class LinuxAudioOutputRoute : public TembraCore::AudioOutputRouteObserving {
  public:
    // The answer for one sink: built in means on the PCI bus or of the "internal" form factor.
    static std::optional<bool> speakersActive(const Audio::PulseSinkInfo& sink);

    LinuxAudioOutputRoute();
    ~LinuxAudioOutputRoute() override;

    Async::Task<std::optional<bool>> speakersActive() override;
    Async::Task<void> startObserving(std::function<void()> onChange) override;
    Async::Task<void> stopObserving() override;

  private:
    struct Observation;
    void removeListeners();

    TembraCore::TembraLogger log_{"audio"};
    std::mutex mutex_;
    std::shared_ptr<Observation> observation_;
};

}  // namespace TembraApp
