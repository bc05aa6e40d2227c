#pragma once

// The value behind an undo toast: which offer it is, the finished text it shows and what its undo
// action does.

#include <cstdint>
#include <functional>
#include <string>

namespace TembraDesignSystem {

struct UndoableToast {
    std::int64_t token = 0;  // identity of the offer
    std::string message;     // finished text, shown verbatim
    // Runs on the main actor; may be handed between tasks.
    std::function<void()> undo;
};

}  // namespace TembraDesignSystem
