#include "Platform/Async/Cancellation.h"

#include <algorithm>

namespace Async {

void CancellationState::cancel() {
    std::vector<std::pair<std::uint64_t, Job>> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.exchange(true, std::memory_order_acq_rel))
            return;
        callbacks.swap(callbacks_);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

std::uint64_t CancellationState::addCallback(Job callback) {
    {
        std::lock_guard lock(mutex_);
        if (!isCancelled()) {
            const auto id = nextId_++;
            callbacks_.emplace_back(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationState::removeCallback(std::uint64_t id) {
    if (id == 0)
        return;
    std::lock_guard lock(mutex_);
    std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
}

std::shared_ptr<CancellationState> CancellationState::linkedTo(
    const std::shared_ptr<CancellationState>& parent) {
    auto child = std::make_shared<CancellationState>();
    if (!parent)
        return child;
    child->parent_ = parent;
    child->parentCallback_ = parent->addCallback([weak = std::weak_ptr(child)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    return child;
}

CancellationState::~CancellationState() {
    if (auto parent = parent_.lock())
        parent->removeCallback(parentCallback_);
}

}  // namespace Async
