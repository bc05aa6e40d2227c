#include "TembraCore/Sync/SyncVocabulary.h"

#include <algorithm>
#include <cmath>

namespace TembraCore {

double SyncBackoff::delay(std::int64_t stopIndex, std::optional<double> retryAfterSeconds,
                          double jitter) const {
    if (retryAfterSeconds && std::isfinite(*retryAfterSeconds) && *retryAfterSeconds >= 0 &&
        *retryAfterSeconds <= maxDelaySeconds)
        return *retryAfterSeconds;
    const double clampedJitter = std::isnan(jitter) ? 0 : std::clamp(jitter, 0.0, 1.0);
    const double index = static_cast<double>(std::max<std::int64_t>(stopIndex, 0));
    const double computed = clampedJitter * std::min(base * std::pow(multiplier, index), cap);
    // A broken configuration must not spin the engine: it waits the longest delay instead.
    if (std::isnan(computed))
        return maxDelaySeconds;
    return std::clamp(computed, 0.0, maxDelaySeconds);
}

SyncHeartbeat SyncHeartbeat::adaptive(std::function<bool()> isActive) {
    return {[isActive = std::move(isActive)] { return isActive() ? 120.0 : 900.0; }};
}

std::string_view rawValue(SyncTrigger trigger) {
    switch (trigger) {
        case SyncTrigger::activation:
            return "activation";
        case SyncTrigger::manual:
            return "manual";
        case SyncTrigger::mutation:
            return "mutation";
        case SyncTrigger::push:
            return "push";
        case SyncTrigger::retry:
            return "retry";
        case SyncTrigger::heartbeat:
            return "heartbeat";
    }
    return "manual";
}

Async::Task<void> NoOpSyncEngine::start() {
    co_return;
}

Async::Task<void> NoOpSyncEngine::syncNow() {
    co_return;
}

Async::Task<void> NoOpSyncEngine::pullNow() {
    co_return;
}

Async::Task<void> NoOpSyncEngine::stop() {
    co_return;
}

Async::Channel<SyncStatus> NoOpSyncEngine::statusStream() {
    Async::Channel<SyncStatus> stream;
    stream.yield(SyncStatus::of(SyncStatus::Kind::idle));
    stream.finish();
    return stream;
}

Async::Task<void> NoOpSyncEngine::retryDeadLetters() {
    co_return;
}

Async::Task<void> NoOpSyncEngine::rebind() {
    co_return;
}

}  // namespace TembraCore
