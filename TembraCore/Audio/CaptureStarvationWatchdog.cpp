#include "TembraCore/Audio/CaptureStarvationWatchdog.h"

#include <time.h>

#include <algorithm>

namespace TembraCore {

std::optional<CaptureStarvationWatchdog::Action> CaptureStarvationWatchdog::evaluate(
    std::int64_t nowMs, std::int64_t lastFrameAtMs) {
    if (hasGivenUp_)
        return std::nullopt;
    const std::int64_t reference =
        lastRestartAtMs_ ? std::max(lastFrameAtMs, *lastRestartAtMs_) : lastFrameAtMs;
    const std::int64_t gap = std::max<std::int64_t>(nowMs - reference, 0);

    if (gap >= configuration_.starvationWindowMs) {
        if (consecutiveRestarts_ < configuration_.maxConsecutiveRestarts) {
            ++consecutiveRestarts_;
            lastRestartAtMs_ = nowMs;
            recoveryPending_ = true;
            return Action::restart(consecutiveRestarts_, gap);
        }
        hasGivenUp_ = true;
        return Action::giveUp(consecutiveRestarts_, gap);
    }

    if (!lastRestartAtMs_ || lastFrameAtMs <= *lastRestartAtMs_)
        return std::nullopt;
    const int restarts = consecutiveRestarts_;
    if (nowMs - *lastRestartAtMs_ >= configuration_.healthyRunMs) {
        consecutiveRestarts_ = 0;
        lastRestartAtMs_.reset();
    }
    if (!recoveryPending_)
        return std::nullopt;
    recoveryPending_ = false;
    return Action::recovered(restarts);
}

std::function<std::int64_t()> CaptureStarvationWatchdog::monotonicMillisecondsClock() {
    // CLOCK_MONOTONIC does not advance while the system is suspended.
    const auto nanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    const std::int64_t origin = nanoseconds();
    return [nanoseconds, origin] { return (nanoseconds() - origin) / 1000000; };
}

}  // namespace TembraCore
