#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/CalendarRefreshObserver.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace calendar_refresh_observer_test {

using namespace std::chrono_literals;
using TembraCore::CalendarRefreshObserver;
using TembraCore::CoalescedTrigger;
using TembraCore::NotificationCenter;

const std::string syncCompleted(TembraCore::calendarSyncCompletedNotification);
const std::string accountsChanged(TembraCore::connectedAccountsChangedNotification);

// An observer on a manual clock that counts its refreshes and the clock time of each.
struct Harness {
    TembraCore::NotificationCenter center;
    Async::ManualClock clock;
    std::mutex lock;
    std::vector<Async::Clock::Instant> refreshedAt;
    std::shared_ptr<CalendarRefreshObserver> observer;

    explicit Harness(std::vector<std::string> names) {
        observer = std::make_shared<CalendarRefreshObserver>(center, std::move(names), 0.25,
                                                             CoalescedTrigger::standardSleep(clock),
                                                             [this]() -> Async::Task<void> {
                                                                 std::lock_guard guard(lock);
                                                                 refreshedAt.push_back(clock.now());
                                                                 co_return;
                                                             });
    }
    ~Harness() {
        observer->stop();
        // The pool's tasks hold the observer a moment past their last count.
        while (observer.use_count() > 1)
            std::this_thread::yield();
    }

    void settle(std::int64_t requests) {
        while (observer->settledRequests() < requests)
            std::this_thread::yield();
    }
    std::vector<Async::Clock::Instant> refreshes() {
        std::lock_guard guard(lock);
        return refreshedAt;
    }
};

}  // namespace calendar_refresh_observer_test

TEST(CalendarRefreshObserver, ABurstOfNotificationsGivesOneRefreshAQuietWindowAfterTheFirst) {
    using namespace calendar_refresh_observer_test;
    Harness h({syncCompleted, accountsChanged});
    h.observer->start();

    h.center.post(syncCompleted);
    h.clock.waitForPendingTimers(1);
    for (int i = 1; i < 10; ++i) {
        h.clock.advance(10ms);
        h.center.post(i % 2 ? accountsChanged : syncCompleted);
        h.settle(i);  // absorbed by the pending firing
    }
    EXPECT_TRUE(h.refreshes().empty());
    h.clock.advance(160ms);  // 250 ms after the first
    h.settle(10);
    EXPECT_EQ(h.refreshes(), (std::vector<Async::Clock::Instant>{Async::Clock::Instant(250ms)}));
    EXPECT_EQ(h.clock.pendingTimers(), 0u);

    h.center.post("tembra.somethingElse");
    h.observer->stop();
    h.center.post(syncCompleted);
    EXPECT_EQ(h.observer->settledRequests(), 10);
    EXPECT_EQ(h.clock.pendingTimers(), 0u);
}

TEST(CalendarRefreshObserver, StartingTwiceRegistersTwiceButStillRefreshesOnce) {
    using namespace calendar_refresh_observer_test;
    Harness h({syncCompleted});
    h.observer->start();
    h.observer->start();

    h.center.post(syncCompleted);
    h.clock.waitForPendingTimers(1);
    h.settle(1);  // the second registration's request is absorbed
    h.clock.advance(250ms);
    h.settle(2);
    EXPECT_EQ(h.refreshes().size(), 1u);

    h.observer->stop();
    h.center.post(syncCompleted);
    EXPECT_EQ(h.observer->settledRequests(), 2);
}

TEST(DefaultCalendarNotifier, PostsTheSourceSubjectOnlyWhenGiven) {
    TembraCore::NotificationCenter center;
    std::vector<TembraCore::Notification> posted;
    center.addObserver(std::nullopt, nullptr,
                       [&](const TembraCore::Notification& n) { posted.push_back(n); });
    const TembraCore::DefaultCalendarNotifier notifier(center);
    notifier.post(TembraCore::calendarSyncCompletedNotification, std::nullopt);
    notifier.post(TembraCore::connectedAccountsChangedNotification, "google:42");

    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "tembra.calendarSyncCompleted");
    EXPECT_EQ(posted[0].object, nullptr);
    EXPECT_TRUE(posted[0].userInfo.empty());
    EXPECT_EQ(posted[1].name, "tembra.connectedAccountsChanged");
    EXPECT_EQ(posted[1].userInfo,
              (TembraCore::NotificationUserInfo{{"sourceSub", std::string("google:42")}}));
}
