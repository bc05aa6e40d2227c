#pragma once

// How the insights screen reads its statistics.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class InsightsReading {
  public:
    virtual ~InsightsReading() = default;
};

}  // namespace TembraDesignSystem
