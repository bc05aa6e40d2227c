#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/DisplayTimeZone.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Notifications/TimeZoneChangeCoordinator.h"
#include "TembraCore/Notifications/TimeZoneChangeObserver.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace time_zone_change_test {

// A system zone the test moves, and the changes the observer reports.
struct ObserverRig {
    NotificationCenter center;
    Async::RunLoop mainActor;
    std::string systemZone = "Europe/Berlin";
    std::vector<SystemTimeChange> changes;
    TimeZoneChangeObserver observer{
        center, [this] { return systemZone; },
        [this](const SystemTimeChange& change) { changes.push_back(change); }, mainActor};

    void post(const char* name) {
        center.post(name);
        mainActor.runPending();
    }
};

TEST(TimeZoneChangeObserver, ReportsZoneChangesAndClockChanges) {
    ObserverRig rig;
    rig.observer.start();
    rig.observer.start();

    rig.post(SystemTimeNotifications::clockDidChange);
    rig.systemZone = "Asia/Tokyo";
    rig.post(SystemTimeNotifications::timeZoneDidChange);
    rig.post(SystemTimeNotifications::timeZoneDidChange);  // identifier unchanged: a clock change
    rig.systemZone = "America/Havana";
    rig.post(SystemTimeNotifications::significantTimeChange);

    // Registered once despite two starts: one report per post.
    EXPECT_EQ(rig.changes, (std::vector<SystemTimeChange>{
                               SystemTimeChange::clock(),
                               SystemTimeChange::zone("Europe/Berlin", "Asia/Tokyo"),
                               SystemTimeChange::clock(),
                               SystemTimeChange::zone("Asia/Tokyo", "America/Havana"),
                           }));

    rig.observer.stop();
    EXPECT_FALSE(rig.observer.isStarted());
    rig.post(SystemTimeNotifications::clockDidChange);
    EXPECT_EQ(rig.changes.size(), 4u);
}

TEST(TimeZoneChangeObserver, ADeliveryQueuedBeforeStopIsDropped) {
    ObserverRig rig;
    rig.observer.start();
    rig.center.post(SystemTimeNotifications::clockDidChange);
    rig.observer.stop();
    rig.mainActor.runPending();
    EXPECT_TRUE(rig.changes.empty());
}

// A coordinator whose preference, reconcile count and offers the test reads.
struct CoordinatorRig {
    NotificationCenter center;
    DisplayTimeZone preference = DisplayTimeZone::followSystem();
    int reconciles = 0;
    int contextPosts = 0;
    std::vector<std::pair<std::string, std::string>> offers;
    TimeZoneChangeCoordinator coordinator{
        center, [this] { return preference; },
        [this]() -> Async::Task<void> {
            ++reconciles;
            co_return;
        },
        [this](const std::string& pinned, const std::string& system) {
            offers.emplace_back(pinned, system);
        }};

    CoordinatorRig() {
        center.addObserver(std::string(displayTimeContextChanged), nullptr,
                           [this](const Notification&) { ++contextPosts; });
    }
    void handle(SystemTimeChange change) {
        Async::blockOn([&] { return coordinator.handle(change); });
    }
};

TEST(TimeZoneChangeCoordinator, FollowingTheSystemRepaintsOnceAndReconciles) {
    Testing::LogCapture capture;
    CoordinatorRig rig;
    rig.handle(SystemTimeChange::zone("Europe/Berlin", "Asia/Tokyo"));
    EXPECT_EQ(rig.contextPosts, 1);
    EXPECT_TRUE(rig.offers.empty());
    EXPECT_EQ(rig.reconciles, 1);
    EXPECT_NE(capture.text().find("[info] [time] system time zone changed Europe/Berlin -> "
                                  "Asia/Tokyo"),
              std::string::npos);
}

TEST(TimeZoneChangeCoordinator, APinnedZoneIsOfferedTheSwitchUntilThePairIsDeclined) {
    CoordinatorRig rig;
    rig.preference = DisplayTimeZone::pinned("Europe/Berlin");

    rig.handle(SystemTimeChange::zone("Europe/Berlin", "Europe/Berlin"));  // exactly the pinned
    rig.handle(SystemTimeChange::zone("Europe/Berlin", "Asia/Tokyo"));
    rig.coordinator.decline("Europe/Berlin", "Asia/Tokyo");
    rig.handle(SystemTimeChange::zone("America/Havana", "Asia/Tokyo"));
    rig.handle(SystemTimeChange::zone("Asia/Tokyo", "America/Havana"));

    EXPECT_EQ(rig.offers, (std::vector<std::pair<std::string, std::string>>{
                              {"Europe/Berlin", "Asia/Tokyo"},
                              {"Europe/Berlin", "America/Havana"},
                          }));
    EXPECT_EQ(rig.contextPosts, 0);
    EXPECT_EQ(rig.reconciles, 4);
}

TEST(TimeZoneChangeCoordinator, AnUnknownPinnedZoneOnlyLogs) {
    Testing::LogCapture capture;
    CoordinatorRig rig;
    rig.preference = DisplayTimeZone::pinned("Nowhere/Atlantis");
    rig.handle(SystemTimeChange::zone("Europe/Berlin", "Asia/Tokyo"));
    EXPECT_TRUE(rig.offers.empty());
    EXPECT_EQ(rig.reconciles, 1);
    EXPECT_NE(capture.text().find("[info] [time] pinned zone Nowhere/Atlantis is unknown to the "
                                  "OS; no switch offer"),
              std::string::npos);
}

TEST(TimeZoneChangeCoordinator, AClockChangeOnlyReconciles) {
    Testing::LogCapture capture;
    for (const auto& preference :
         {DisplayTimeZone::followSystem(), DisplayTimeZone::pinned("Europe/Berlin")}) {
        CoordinatorRig rig;
        rig.preference = preference;
        rig.handle(SystemTimeChange::clock());
        EXPECT_EQ(rig.reconciles, 1);
        EXPECT_EQ(rig.contextPosts, 0);
        EXPECT_TRUE(rig.offers.empty());
    }
    EXPECT_EQ(capture.text().find("[time]"), std::string::npos);
}

}  // namespace time_zone_change_test
}  // namespace TembraCore
