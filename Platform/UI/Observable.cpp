#include "Platform/UI/Observable.h"

#include <algorithm>

namespace UI {

namespace {
thread_local const std::shared_ptr<InvalidationTarget>* currentTarget = nullptr;
}

void ObservationRegistrar::access() const {
    const auto* target = currentTarget;
    if (target == nullptr || !*target) {
        return;
    }
    for (const auto& weak : observers_) {
        if (weak.lock() == *target) {
            return;
        }
    }
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(*target);
}

void ObservationRegistrar::notifyChanged() {
    ++changes_;
    auto observers = observers_;
    for (const auto& weak : observers) {
        if (auto target = weak.lock()) {
            target->invalidate();
        }
    }
}

ObservationScope::ObservationScope(std::shared_ptr<InvalidationTarget> target)
    : previous_(currentTarget), target_(std::move(target)) {
    currentTarget = &target_;
}

ObservationScope::~ObservationScope() {
    currentTarget = previous_;
}

const std::shared_ptr<InvalidationTarget>* ObservationScope::current() {
    return currentTarget;
}

}  // namespace UI
