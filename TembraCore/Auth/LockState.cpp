#include "TembraCore/Auth/LockState.h"

#include <vector>

namespace TembraCore {

void LockState::lock() {
    if (isLocked_)
        return;
    set(true);
    log_.info("lock engaged");
}

void LockState::unlock() {
    if (!isLocked_)
        return;
    set(false);
    log_.info("lock released");
}

std::uint64_t LockState::addObserver(Observer observer) {
    const auto token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void LockState::removeObserver(std::uint64_t token) {
    observers_.erase(token);
}

void LockState::set(bool isLocked) {
    isLocked_ = isLocked;
    // A copy, so an observer may remove itself or another while being told.
    std::vector<Observer> toTell;
    for (const auto& [token, observer] : observers_)
        toTell.push_back(observer);
    for (const auto& observer : toTell)
        observer(isLocked);
}

}  // namespace TembraCore
