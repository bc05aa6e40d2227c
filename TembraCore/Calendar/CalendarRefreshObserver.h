#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/Async/UniqueFunction.h"
#include "TembraCore/Concurrency/CoalescedTrigger.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

// Turns a burst of change notifications (any of the names it watches) into one refresh, a quiet
// window after the first notification of the burst. Hold it in a shared_ptr: the centre's
// registrations keep only a weak reference, so a discarded observer refreshes nothing.
class CalendarRefreshObserver : public std::enable_shared_from_this<CalendarRefreshObserver> {
  public:
    using Refresh = Async::UniqueFunction<Async::Task<void>()>;

    // `window`: seconds a burst is gathered for. The centre must outlive the observer's
    // registrations (call `stop()` before the centre goes).
    CalendarRefreshObserver(NotificationCenter& center, std::vector<std::string> names,
                            double window, CoalescedTrigger::Sleep sleep, Refresh onRefresh);

    // Observes every name; each notification requests a refresh. Calling it twice observes twice,
    // and the trigger folds the doubled requests into one refresh.
    void start();
    void stop();

    // One refresh after the quiet window, or nothing when one is already pending.
    Async::Task<void> requestRefresh();

    // How many requests have returned, absorbed or refreshed: lets tests see a burst settle.
    std::int64_t settledRequests() const { return settledRequests_.load(); }

  private:
    NotificationCenter& center_;
    const std::vector<std::string> names_;
    std::shared_ptr<CoalescedTrigger> trigger_;
    Refresh onRefresh_;
    std::mutex observersLock_;
    std::vector<NotificationCenter::ObserverToken> observers_;
    std::atomic<std::int64_t> settledRequests_{0};
};

}  // namespace TembraCore
