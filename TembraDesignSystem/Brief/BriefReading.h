#pragma once

// How a daily brief reads the day; the meetings and the student brief each have one.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class BriefReading {
  public:
    virtual ~BriefReading() = default;
};

}  // namespace TembraDesignSystem
