#include "TembraCore/Calendar/CalendarRefreshObserver.h"

#include "Platform/Async/Async.h"

namespace TembraCore {

CalendarRefreshObserver::CalendarRefreshObserver(NotificationCenter& center,
                                                 std::vector<std::string> names, double window,
                                                 CoalescedTrigger::Sleep sleep, Refresh onRefresh)
    : center_(center),
      names_(std::move(names)),
      trigger_(std::make_shared<CoalescedTrigger>(window, std::move(sleep))),
      onRefresh_(std::move(onRefresh)) {}

void CalendarRefreshObserver::start() {
    std::weak_ptr<CalendarRefreshObserver> weak = weak_from_this();
    for (const auto& name : names_) {
        const auto token = center_.addObserver(name, nullptr, [weak](const Notification&) {
            auto observer = weak.lock();
            if (!observer)
                return;
            Async::spawn(Async::ThreadPool::shared(),
                         [observer] { return observer->requestRefresh(); });
        });
        std::lock_guard guard(observersLock_);
        observers_.push_back(token);
    }
}

void CalendarRefreshObserver::stop() {
    std::vector<NotificationCenter::ObserverToken> tokens;
    {
        std::lock_guard guard(observersLock_);
        tokens.swap(observers_);
    }
    for (const auto token : tokens)
        center_.removeObserver(token);
}

Async::Task<void> CalendarRefreshObserver::requestRefresh() {
    const bool fire = co_await trigger_->trigger();
    if (fire)
        co_await onRefresh_();
    ++settledRequests_;
}

}  // namespace TembraCore
