#pragma once

// The handle of one listener registration: cancel() runs its teardown at most once, from any
// thread; destroying the handle cancels it.

#include <functional>
#include <mutex>

namespace TembraApp {

class AudioListenerCancellable {
  public:
    explicit AudioListenerCancellable(std::function<void()> teardown = nullptr)
        : teardown_(std::move(teardown)) {}
    ~AudioListenerCancellable() { cancel(); }
    AudioListenerCancellable(const AudioListenerCancellable&) = delete;
    AudioListenerCancellable& operator=(const AudioListenerCancellable&) = delete;

    void cancel() {
        std::function<void()> teardown;
        {
            std::lock_guard lock(mutex_);
            teardown.swap(teardown_);
        }
        // Outside the lock: the teardown waits for a running callback, which may itself cancel.
        if (teardown)
            teardown();
    }

  private:
    std::mutex mutex_;
    std::function<void()> teardown_;
};

}  // namespace TembraApp
