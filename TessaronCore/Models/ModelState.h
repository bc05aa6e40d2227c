#pragma once

// Where a set of models stands: on disk or not, specialised for the device, in memory.

#include <ostream>
#include <string>

namespace TessaronCore {

enum class ModelState {
    unloading,
    unloaded,
    loading,
    loaded,
    prewarming,
    prewarmed,
    downloading,
    downloaded,
};

// The text that names the state in messages ("Specializing" for prewarming, ...).
std::string description(ModelState state);
// True while the state is on its way to another: unloading, loading, prewarming, downloading.
bool isTransitioning(ModelState state);

inline std::ostream& operator<<(std::ostream& stream, ModelState state) {
    return stream << description(state);
}

}  // namespace TessaronCore
