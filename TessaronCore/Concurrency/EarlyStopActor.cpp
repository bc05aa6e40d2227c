#include "TessaronCore/Concurrency/EarlyStopActor.h"

namespace TessaronCore {

Async::Task<void> EarlyStopActor::set(bool shouldStop, UUID windowId) {
    co_await enter();
    shouldStop_[windowId] = shouldStop;
}

Async::Task<bool> EarlyStopActor::get(UUID windowId) {
    co_await enter();
    const auto entry = shouldStop_.find(windowId);
    co_return entry != shouldStop_.end() && entry->second;
}

Async::Task<std::optional<bool>> EarlyStopActor::remove(UUID windowId) {
    co_await enter();
    const auto entry = shouldStop_.find(windowId);
    if (entry == shouldStop_.end())
        co_return std::nullopt;
    const bool flag = entry->second;
    shouldStop_.erase(entry);
    co_return flag;
}

}  // namespace TessaronCore
