#pragma once

#include <functional>
#include <optional>

#include "Platform/Async/Task.h"

namespace TembraCore {

// Watches where the default output plays, for the echo-risk hint.
class AudioOutputRouteObserving {
  public:
    virtual ~AudioOutputRouteObserving() = default;

    // True for the built-in device playing through its speakers, false for it playing into
    // headphones, none for another device or when the route cannot be read.
    virtual Async::Task<std::optional<bool>> speakersActive() = 0;
    // Calls `onChange` on every change of the default output or its data source; a second call
    // replaces the first.
    virtual Async::Task<void> startObserving(std::function<void()> onChange) = 0;
    virtual Async::Task<void> stopObserving() = 0;
};

}  // namespace TembraCore
