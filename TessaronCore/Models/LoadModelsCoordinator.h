#pragma once

// Merges concurrent requests to have a manager's models loaded: a request that arrives while a
// load runs waits for that load and shares its outcome; one after it starts a new load.

#include <functional>
#include <optional>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"

namespace TessaronCore {

class ModelManager;

class LoadModelsCoordinator : public Async::Actor {
  public:
    using Operation = std::function<Async::Task<void>(ModelManager& manager)>;

    // Returns when the load it started or joined has ended; fails with that load's error. The
    // manager must outlive the call.
    Async::Task<void> load(ModelManager& manager, Operation operation);

  private:
    std::optional<Async::TaskHandle<void>> inflightLoad_;
};

}  // namespace TessaronCore
