#pragma once

// How the consent screens read the recording-consent rules and their audit.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class ConsentReading {
  public:
    virtual ~ConsentReading() = default;
};

}  // namespace TembraDesignSystem
