#pragma once

// How the tag screens and the meetings screen read tags.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class TagReading {
  public:
    virtual ~TagReading() = default;
};

}  // namespace TembraDesignSystem
