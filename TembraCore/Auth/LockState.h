#pragma once

// The one lock flag of a signed-in session, shared by the session, the lock controller and the
// lock screen. It lives on the main actor: every call below is made there.

#include <cstdint>
#include <functional>
#include <map>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class LockState {
  public:
    using Observer = std::function<void(bool isLocked)>;

    explicit LockState(bool isLocked = false) : isLocked_(isLocked) {}
    LockState(const LockState&) = delete;
    LockState& operator=(const LockState&) = delete;

    bool isLocked() const { return isLocked_; }
    // Sets the flag and logs "lock engaged" only when it was clear.
    void lock();
    // Clears the flag and logs "lock released" only when it was set.
    void unlock();

    // Observers hear only real changes; setting the value the flag holds tells nobody.
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t token);

  private:
    void set(bool isLocked);

    bool isLocked_;
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextToken_ = 1;
    TembraLogger log_{"lock"};
};

}  // namespace TembraCore
