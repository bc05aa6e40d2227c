#pragma once

#include "Platform/Async/Task.h"

namespace TembraCore {

// Keeps the system from putting the process to sleep while a recording runs.
class AppNapPrevention {
  public:
    virtual ~AppNapPrevention() = default;

    // Takes the activity; a call while it is held changes nothing.
    virtual Async::Task<void> begin() = 0;
    // Releases the activity when held.
    virtual Async::Task<void> end() = 0;
    virtual Async::Task<bool> isActive() = 0;
};

}  // namespace TembraCore
