#pragma once

// Progress of a snapshot, counted in files: the same object is reported after every file.

#include <cstdint>
#include <functional>
#include <string>

namespace TessaronCore {

struct HubProgress {
    std::int64_t totalUnitCount = 0;
    std::int64_t completedUnitCount = 0;

    bool operator==(const HubProgress&) const = default;

    // 0 while nothing is known, 1 once everything is complete (an empty snapshot is complete).
    double fractionCompleted() const {
        if (totalUnitCount <= 0)
            return completedUnitCount >= totalUnitCount ? 1.0 : 0.0;
        return static_cast<double>(completedUnitCount) / static_cast<double>(totalUnitCount);
    }
    std::string debugDescription() const {
        return "<HubProgress> fractionCompleted: " + std::to_string(fractionCompleted()) +
               " / completed: " + std::to_string(completedUnitCount) + " of " +
               std::to_string(totalUnitCount);
    }
};

using HubProgressHandler = std::function<void(const HubProgress&)>;

}  // namespace TessaronCore
