#include "TembraCore/Audio/MockAppNapPrevention.h"

#include <algorithm>

namespace TembraCore {

Async::Task<void> MockAppNapPrevention::begin() {
    {
        std::lock_guard guard(lock_);
        ++beginCount_;
        if (!isActive_) {
            isActive_ = true;
            ++depth_;
            maxDepth_ = std::max(maxDepth_, depth_);
        }
    }
    co_return;
}

Async::Task<void> MockAppNapPrevention::end() {
    {
        std::lock_guard guard(lock_);
        ++endCount_;
        if (isActive_) {
            isActive_ = false;
            --depth_;
        }
    }
    co_return;
}

Async::Task<bool> MockAppNapPrevention::isActive() {
    std::unique_lock guard(lock_);
    const bool active = isActive_;
    guard.unlock();
    co_return active;
}

int MockAppNapPrevention::beginCount() const {
    std::lock_guard guard(lock_);
    return beginCount_;
}
int MockAppNapPrevention::endCount() const {
    std::lock_guard guard(lock_);
    return endCount_;
}
int MockAppNapPrevention::maxDepth() const {
    std::lock_guard guard(lock_);
    return maxDepth_;
}

}  // namespace TembraCore
