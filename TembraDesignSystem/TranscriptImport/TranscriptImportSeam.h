#pragma once

// The transcript import wizard's way into the application. The import's own work completes it.

#include <functional>

namespace TembraDesignSystem {

struct TranscriptImportSeam {
    std::function<void()> open = [] {};  // raises the import wizard; main thread
};

}  // namespace TembraDesignSystem
