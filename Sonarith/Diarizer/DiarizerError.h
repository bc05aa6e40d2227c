#pragma once

// The diarizers' errors that the aligned buffers raise.

#include <stdexcept>

namespace Sonarith {

class DiarizerError : public std::runtime_error {
  public:
    enum class Kind { memoryAllocationFailed, invalidArrayBounds };

    static DiarizerError memoryAllocationFailed() {
        return DiarizerError(Kind::memoryAllocationFailed,
                             "Failed to allocate ANE-aligned memory.");
    }
    static DiarizerError invalidArrayBounds() {
        return DiarizerError(Kind::invalidArrayBounds, "Array bounds exceeded for zero-copy view.");
    }

    Kind kind() const { return kind_; }

  private:
    DiarizerError(Kind kind, const char* description)
        : std::runtime_error(description), kind_(kind) {}
    Kind kind_;
};

}  // namespace Sonarith
