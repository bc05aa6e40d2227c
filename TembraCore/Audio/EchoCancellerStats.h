#pragma once

#include <cstddef>
#include <optional>

namespace TembraCore {

// The canceller's own reading of how well it works: enhancement and loss in dB, echo delay in ms.
struct EchoCancellerStats {
    double erleDB = 0;
    double erlDB = 0;
    int delayMs = 0;

    bool operator==(const EchoCancellerStats&) const = default;
};

// What one recording's echo cancellation achieved, kept once the stage has drained.
struct EchoCancellerSessionSummary {
    std::optional<EchoCancellerStats> stats;
    int micFrames = 0;
    int systemFrames = 0;
    std::optional<double> peakErleDB;
    // The canceller failed at least once: its cleaning of this recording cannot be trusted.
    bool cancellerFailed = false;

    bool operator==(const EchoCancellerSessionSummary&) const = default;
};

// The stage and the canceller work in 10 ms frames at the capture format's 16 kHz.
namespace EchoCancellerFrame {
inline constexpr std::size_t length = 160;
}

}  // namespace TembraCore
