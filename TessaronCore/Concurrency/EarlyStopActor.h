#pragma once

// The per-window early-stop flags: a progress callback on another task raises a window's flag,
// the decoding loop reads it after every token.

#include <map>
#include <optional>

#include "Platform/Async/Actor.h"
#include "TessaronCore/Foundation/UUID.h"

namespace TessaronCore {

class EarlyStopActor : public Async::Actor {
  public:
    EarlyStopActor() = default;

    Async::Task<void> set(bool shouldStop, UUID windowId);
    // False when the window has no entry.
    Async::Task<bool> get(UUID windowId);
    // The removed entry's flag; absent when there was none.
    Async::Task<std::optional<bool>> remove(UUID windowId);

  private:
    std::map<UUID, bool> shouldStop_;
};

}  // namespace TessaronCore
