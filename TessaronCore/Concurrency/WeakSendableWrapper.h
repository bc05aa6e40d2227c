#pragma once

// A weak reference that may be handed to other tasks and threads, e.g. to capture callbacks that
// must not keep the engine alive.

#include <memory>
#include <mutex>

namespace TessaronCore {

template <class T>
class WeakSendableWrapper {
  public:
    explicit WeakSendableWrapper(const std::shared_ptr<T>& object) : value_(object) {}

    // A strong reference for the duration of the caller's use, or null when the object is gone.
    std::shared_ptr<T> value() const {
        std::lock_guard guard(mutex_);
        return value_.lock();
    }

    void setValue(const std::shared_ptr<T>& object) {
        std::lock_guard guard(mutex_);
        value_ = object;
    }

  private:
    // weak_ptr loads and stores are not atomic on their own.
    mutable std::mutex mutex_;
    std::weak_ptr<T> value_;
};

}  // namespace TessaronCore
