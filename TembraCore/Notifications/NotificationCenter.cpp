#include "TembraCore/Notifications/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace TembraCore {

struct NotificationCenter::Registration {
    ObserverToken token = 0;
    std::optional<std::string> name;
    const void* sender = nullptr;
    Observer observer;
    // Cleared on removal, so a post that copied the list before the removal skips it.
    std::atomic<bool> active{true};

    bool matches(const Notification& notification) const {
        return (!name || *name == notification.name) &&
               (sender == nullptr || sender == notification.object);
    }
};

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::optional<std::string> name,
                                                                  const void* sender,
                                                                  Observer observer) {
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->sender = sender;
    registration->observer = std::move(observer);
    std::lock_guard guard(lock_);
    registration->token = ++lastToken_;
    registrations_.push_back(registration);
    return registration->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard guard(lock_);
    const auto found = std::ranges::find_if(
        registrations_, [token](const auto& registration) { return registration->token == token; });
    if (found == registrations_.end())
        return;
    (*found)->active = false;
    registrations_.erase(found);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> receivers;
    {
        std::lock_guard guard(lock_);
        for (const auto& registration : registrations_)
            if (registration->matches(notification))
                receivers.push_back(registration);
    }
    // Called outside the lock, so an observer may post or change registrations itself.
    for (const auto& registration : receivers)
        if (registration->active)
            registration->observer(notification);
}

void NotificationCenter::post(std::string name, const void* object, NotificationUserInfo userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

}  // namespace TembraCore
