#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "TembraCore/Notifications/DayRolloverObserver.h"
#include "TembraCore/Notifications/DisplayTimeZone.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace day_rollover_observer_test {

using namespace std::chrono_literals;

constexpr std::int64_t hourMs = 3'600'000;
constexpr std::int64_t berlinMidnight = 1718661600000;  // 2024-06-18 00:00 CEST

// The global file's preferences, a private notification centre that counts the context
// notifications, and the main actor's loop.
struct Rig {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    NotificationCenter center;
    DisplayTimeZonePreferenceStore store{prefs, center};
    Async::RunLoop mainActor;
    int posts = 0;

    Rig() {
        center.addObserver(std::string(displayTimeContextChanged), nullptr,
                           [this](const Notification&) { ++posts; });
    }
    void put(const std::optional<std::string>& value) {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {std::string(DisplayTimeZonePreferenceStore::key),
             value ? SQLite::Value(*value) : SQLite::Value(nullptr)});
    }
};

TEST(DisplayTimeZonePreferenceStore, ReadsTheStoredZoneLeniently) {
    Rig rig;
    EXPECT_EQ(rig.store.current(), DisplayTimeZone::followSystem());
    const std::vector<std::pair<std::optional<std::string>, DisplayTimeZone>> cases{
        {"  Asia/Tokyo\n", DisplayTimeZone::pinned("Asia/Tokyo")},
        {"system", DisplayTimeZone::followSystem()},
        {" system ", DisplayTimeZone::followSystem()},
        {"System", DisplayTimeZone::pinned("System")},
        {"", DisplayTimeZone::followSystem()},
        {" \t\n", DisplayTimeZone::followSystem()},
        {std::nullopt, DisplayTimeZone::followSystem()},
        {"Nowhere/Atlantis", DisplayTimeZone::pinned("Nowhere/Atlantis")},
    };
    for (const auto& [stored, expected] : cases) {
        rig.put(stored);
        EXPECT_EQ(rig.store.current(), expected) << stored.value_or("NULL");
    }
}

TEST(DisplayTimeZonePreferenceStore, AnUnknownPinnedZoneFallsBackToTheSystemZone) {
    Rig rig;
    const auto system = GregorianCalendar::current().timeZoneId();
    rig.put("Nowhere/Atlantis");
    EXPECT_EQ(rig.store.displayTimeZone(), system);
    EXPECT_EQ(rig.store.calendar().timeZoneId(), system);
    EXPECT_EQ(DisplayTimeZone::pinned("Nowhere/Atlantis").resolve("Europe/Paris"), "Europe/Paris");
    EXPECT_EQ(DisplayTimeZone::pinned("Asia/Tokyo").resolve("Europe/Paris"), "Asia/Tokyo");
    EXPECT_EQ(DisplayTimeZone::followSystem().resolve("Europe/Paris"), "Europe/Paris");

    rig.put("Asia/Tokyo");
    EXPECT_EQ(rig.store.calendar().timeZoneId(), "Asia/Tokyo");
}

TEST(DisplayTimeZonePreferenceStore, SetStoresTheValueAndPostsOnce) {
    Rig rig;
    rig.store.set(DisplayTimeZone::pinned("Asia/Tokyo"));
    EXPECT_EQ(rig.prefs->value(DisplayTimeZonePreferenceStore::key), "Asia/Tokyo");
    EXPECT_EQ(rig.posts, 1);
    rig.store.set(DisplayTimeZone::followSystem());
    EXPECT_EQ(rig.prefs->value(DisplayTimeZonePreferenceStore::key), "system");
    EXPECT_EQ(rig.posts, 2);
    EXPECT_NE(std::hash<DisplayTimeZone>{}(DisplayTimeZone::followSystem()),
              std::hash<DisplayTimeZone>{}(DisplayTimeZone::pinned("")));
}

TEST(DisplayTimeZonePreferenceStore, AFailedReadFollowsTheSystemAndAFailedWritePostsNothing) {
    Testing::LogCapture capture;
    Rig rig;
    rig.database.execute("DROP TABLE app_prefs");
    EXPECT_EQ(rig.store.current(), DisplayTimeZone::followSystem());
    EXPECT_THROW(rig.store.set(DisplayTimeZone::pinned("Asia/Tokyo")), std::exception);
    EXPECT_EQ(rig.posts, 0);
    EXPECT_NE(capture.text().find("[warn] [time] display time-zone preference read failed; using "
                                  "default followSystem"),
              std::string::npos);
}

// The observer on a manual wall clock, with the display calendar read from the store.
struct ObserverRig : Rig {
    Async::ManualClock clock;
    DayRolloverObserver observer;

    explicit ObserverRig(std::int64_t startMs, const std::string& zone = "Europe/Berlin")
        : clock(std::chrono::milliseconds(startMs)),
          observer(
              center, [this] { return store.calendar(); }, clock, mainActor) {
        store.set(DisplayTimeZone::pinned(zone));
        posts = 0;
    }
    void advanceTo(std::int64_t ms) {
        clock.advanceTo(std::chrono::milliseconds(ms));
        mainActor.runPending();
    }
};

TEST(DayRolloverObserver, PostsOnceAfterMidnightAndKeepsTheTimerWithinTheDay) {
    Testing::LogCapture capture;
    ObserverRig rig(berlinMidnight - 2 * hourMs);
    rig.observer.start();
    rig.observer.start();
    EXPECT_EQ(rig.observer.armedBoundaryMs(), berlinMidnight);
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);

    rig.advanceTo(berlinMidnight - hourMs);
    rig.observer.checkDay();
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 0);
    EXPECT_EQ(rig.observer.armedBoundaryMs(), berlinMidnight);
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);

    rig.advanceTo(berlinMidnight + 1000);
    EXPECT_EQ(rig.posts, 1);
    EXPECT_EQ(rig.observer.armedBoundaryMs(), berlinMidnight + 24 * hourMs);
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);
    rig.mainActor.runPending();  // the observer's own notification re-anchors without a post
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 1);
    EXPECT_NE(capture.text().find(
                  "[info] [time] local day advanced; repainting the day-bucketed surfaces"),
              std::string::npos);
}

TEST(DayRolloverObserver, AClockSetPastMidnightIsCaughtByTheCheck) {
    ObserverRig rig(berlinMidnight - 2 * hourMs);
    rig.observer.start();
    // Set back by hand across no midnight, then forward across one: only the latter posts.
    rig.clock.set(std::chrono::milliseconds(berlinMidnight - 5 * hourMs));
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 0);
    rig.clock.set(std::chrono::milliseconds(berlinMidnight + 5 * hourMs));
    rig.mainActor.runPending();
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 1);
    EXPECT_EQ(rig.observer.armedBoundaryMs(), berlinMidnight + 24 * hourMs);
}

TEST(DayRolloverObserver, WhileStoppedNothingIsCheckedOrArmed) {
    ObserverRig rig(berlinMidnight - hourMs);
    rig.observer.checkDay();
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    rig.observer.start();
    rig.observer.stop();
    EXPECT_FALSE(rig.observer.isRunning());
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    EXPECT_EQ(rig.observer.armedBoundaryMs(), std::nullopt);
    rig.advanceTo(berlinMidnight + hourMs);
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 0);
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(DayRolloverObserver, AZoneChangeReanchorsAndMovesTheTimerWithoutASecondPost) {
    ObserverRig rig(berlinMidnight - 2 * hourMs);  // 22:00 in Berlin, 05:00 next day in Tokyo
    rig.observer.start();
    rig.store.set(DisplayTimeZone::pinned("Asia/Tokyo"));
    rig.mainActor.runPending();
    EXPECT_EQ(rig.posts, 1);
    EXPECT_EQ(rig.observer.armedBoundaryMs(), 1718722800000);  // 2024-06-19 00:00 JST
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);
    rig.observer.checkDay();
    EXPECT_EQ(rig.posts, 1);
}

TEST(DayRolloverObserver, ASkippedMidnightArmsForTheFirstInstantAfterTheGap) {
    // Havana skips 2024-03-10 00:00 CST: the day begins at 01:00 CDT.
    const std::int64_t afterGap = 1710046800000;
    ObserverRig rig(1710010800000 /* 2024-03-09 14:00 CST */, "America/Havana");
    rig.observer.start();
    EXPECT_EQ(rig.observer.armedBoundaryMs(), afterGap);
    rig.advanceTo(afterGap);
    EXPECT_EQ(rig.posts, 1);
}

}  // namespace day_rollover_observer_test
}  // namespace TembraCore
