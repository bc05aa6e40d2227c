#include "TembraCore/Notifications/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "Platform/Async/Executor.h"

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

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::optional<std::string> name,
                                                                  const void* sender,
                                                                  Async::Executor& executor,
                                                                  Observer observer) {
    // The flag lives beside the observer so that a delivery queued before a removal can see it.
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto shared = std::make_shared<Observer>(std::move(observer));
    const auto token = addObserver(std::move(name), sender,
                                   [&executor, active, shared](const Notification& notification) {
                                       executor.post([active, shared, notification] {
                                           if (*active)
                                               (*shared)(notification);
                                       });
                                   });
    std::lock_guard guard(lock_);
    queuedDeliveryFlags_.emplace(token, std::move(active));
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard guard(lock_);
    const auto found = std::ranges::find_if(
        registrations_, [token](const auto& registration) { return registration->token == token; });
    if (found == registrations_.end())
        return;
    (*found)->active = false;
    registrations_.erase(found);
    if (const auto flag = queuedDeliveryFlags_.find(token); flag != queuedDeliveryFlags_.end()) {
        *flag->second = false;
        queuedDeliveryFlags_.erase(flag);
    }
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
