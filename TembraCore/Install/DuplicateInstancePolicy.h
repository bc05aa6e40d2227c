#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace TembraCore {

// One running copy of the application, as the platform reports it.
struct RunningInstance {
    std::int32_t pid = 0;
    std::optional<std::chrono::system_clock::time_point> launchedAt;
    std::optional<std::filesystem::path> bundleURL;

    bool operator==(const RunningInstance&) const = default;
};

// `yield(instance)`: this copy gives way to that one; or `proceed`.
struct DuplicateInstanceVerdict {
    std::optional<RunningInstance> yieldTo;  // absent: proceed

    static DuplicateInstanceVerdict yield(RunningInstance instance) {
        return {std::move(instance)};
    }
    static DuplicateInstanceVerdict proceed() { return {}; }

    bool isProceed() const { return !yieldTo; }

    bool operator==(const DuplicateInstanceVerdict&) const = default;
};

// Only one copy may run for a user: whenever another copy qualifies, this one yields, to the
// oldest of the others.
class DuplicateInstancePolicy {
  public:
    DuplicateInstancePolicy() = delete;

    // `running` may include this process; `excludingPid` is a copy that does not count (the one
    // that relaunched this copy after moving it).
    static DuplicateInstanceVerdict verdict(std::int32_t ownPid,
                                            const std::vector<RunningInstance>& running,
                                            std::optional<std::int32_t> excludingPid);
};

}  // namespace TembraCore
