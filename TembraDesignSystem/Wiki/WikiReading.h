#pragma once

// How the wiki reads its documents.
// The screen's own work gives it its operations.

namespace TembraDesignSystem {

class WikiReading {
  public:
    virtual ~WikiReading() = default;
};

}  // namespace TembraDesignSystem
