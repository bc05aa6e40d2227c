#pragma once

// How the action-items screens and the other surfaces that list action items read them.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class ActionItemReading {
  public:
    virtual ~ActionItemReading() = default;
};

}  // namespace TembraDesignSystem
