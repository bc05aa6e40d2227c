#include "TembraCore/Install/DuplicateInstancePolicy.h"

namespace TembraCore {

namespace {

// Whether the candidate ranks strictly before the best so far: launched earlier, known launch
// time before unknown, then the lower pid.
bool ranksBefore(const RunningInstance& candidate, const RunningInstance& best) {
    if (candidate.launchedAt && best.launchedAt && *candidate.launchedAt != *best.launchedAt) {
        return *candidate.launchedAt < *best.launchedAt;
    }
    if (candidate.launchedAt.has_value() != best.launchedAt.has_value()) {
        return candidate.launchedAt.has_value();
    }
    return candidate.pid < best.pid;
}

}  // namespace

DuplicateInstanceVerdict DuplicateInstancePolicy::verdict(
    std::int32_t ownPid, const std::vector<RunningInstance>& running,
    std::optional<std::int32_t> excludingPid) {
    const RunningInstance* best = nullptr;
    for (const auto& instance : running) {
        if (instance.pid == ownPid || (excludingPid && instance.pid == *excludingPid)) {
            continue;
        }
        if (!best || ranksBefore(instance, *best)) {
            best = &instance;
        }
    }
    if (!best) {
        return DuplicateInstanceVerdict::proceed();
    }
    return DuplicateInstanceVerdict::yield(*best);
}

}  // namespace TembraCore
