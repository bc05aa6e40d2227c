#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Async {
class Executor;
}

namespace TembraCore {

// One value of a notification's user info.
using NotificationValue = std::variant<bool, std::int64_t, double, std::string>;
using NotificationUserInfo = std::map<std::string, NotificationValue>;

struct Notification {
    std::string name;
    // The sender, compared by address only; nullptr when the poster names none.
    const void* object = nullptr;
    NotificationUserInfo userInfo;
};

// The process's in-process broadcast of named notifications. Delivery is synchronous, on the
// posting thread, in the order the observers were added. Safe from any thread; an observer may
// post, add or remove observers from inside its own call.
class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;

    // Names one registration, for removal; 0 is never handed out.
    using ObserverToken = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes `name` (every name when absent) from `sender` (any sender when nullptr).
    ObserverToken addObserver(std::optional<std::string> name, const void* sender,
                              Observer observer);
    // The same, but each delivery runs later as a job on `executor` (an actor's or the main
    // actor's), with its own copy of the notification; the poster does not wait for it. A
    // delivery still queued when the observer is removed is dropped. The executor must outlive
    // the registration.
    ObserverToken addObserver(std::optional<std::string> name, const void* sender,
                              Async::Executor& executor, Observer observer);
    // Once this returns, the observer is not called again by a later post; a call already running
    // on another thread may still finish. An unknown token is ignored.
    void removeObserver(ObserverToken token);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, NotificationUserInfo userInfo = {});

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

  private:
    struct Registration;

    std::mutex lock_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    ObserverToken lastToken_ = 0;
    // Executor-bound registrations: cleared on removal so queued deliveries are dropped.
    std::map<ObserverToken, std::shared_ptr<std::atomic<bool>>> queuedDeliveryFlags_;
};

}  // namespace TembraCore
