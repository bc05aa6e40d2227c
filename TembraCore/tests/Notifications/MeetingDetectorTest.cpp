#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/MeetingDetector.h"
#include "TembraCore/Repositories/ReminderRepositories.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace meeting_detector_test {

constexpr std::int64_t now = 1'800'000'000'000;
constexpr std::int64_t minute = 60'000;

struct FakeEvents final : UpcomingEventsReading {
    std::vector<UpcomingEvent> events;
    bool fails = false;
    int calls = 0;

    Async::Task<std::vector<UpcomingEvent>> upcomingEvents(std::int64_t, double) override {
        ++calls;
        if (fails)
            throw std::runtime_error("calendar unreadable");
        co_return events;
    }
};

UpcomingEvent event(const std::string& id, std::int64_t startsAtMs,
                    std::optional<std::vector<int>> leads = std::nullopt, bool allDay = false) {
    UpcomingEvent upcoming;
    upcoming.id = id;
    upcoming.title = "Title " + id;
    upcoming.startsAtMs = startsAtMs;
    upcoming.isAllDay = allDay;
    upcoming.reminderLeadsMinutes = std::move(leads);
    return upcoming;
}

class MeetingDetectorTest : public ::testing::Test {
  protected:
    Testing::AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    std::shared_ptr<ReminderPreferencesRepository> preferences =
        std::make_shared<ReminderPreferencesRepository>(database.pool, Testing::testIdentity(),
                                                        policy, database.telemetry());
    std::shared_ptr<EventReminderOverrideRepository> overrides =
        std::make_shared<EventReminderOverrideRepository>(database.pool, Testing::testIdentity(),
                                                          policy, database.telemetry());
    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes =
        std::make_shared<EventReminderLeadTimeRepository>(database.pool, Testing::testIdentity(),
                                                          policy, database.telemetry());
    std::shared_ptr<FakeEvents> events = std::make_shared<FakeEvents>();
    ReminderDeliveryPreferences delivery{true, false};
    MeetingDetector detector{
        events, preferences, overrides, leadTimes, [this] {
            return
                [](ReminderDeliveryPreferences value) -> Async::Task<ReminderDeliveryPreferences> {
                    co_return value;
                }(delivery);
        }};

    ~MeetingDetectorTest() override {
        SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared);
    }

    ReminderPlan plan() {
        return Async::blockOn([&] { return detector.plan(now, 86'400); });
    }
    // (event, lead) pairs in plan order.
    std::vector<std::pair<std::string, std::int64_t>> planned() {
        std::vector<std::pair<std::string, std::int64_t>> pairs;
        for (const auto& reminder : plan().reminders)
            pairs.emplace_back(reminder.eventId, reminder.leadMinutes);
        return pairs;
    }
    void overrideWith(const std::string& eventId, const std::vector<std::int64_t>& leads) {
        const auto armed = overrides->arm(eventId);
        for (const auto lead : leads)
            leadTimes->insert(EventReminderLeadTime::make(armed.id, lead));
    }
    void storePreferences(std::int64_t lead, bool sound, std::optional<std::string> name) {
        preferences->insert(ReminderPreferences::make(false, lead, sound, std::move(name)));
    }
};

using Pairs = std::vector<std::pair<std::string, std::int64_t>>;

TEST_F(MeetingDetectorTest, SwitchedOffDeliveryGivesTheEmptyPlanWithoutReadingAnything) {
    storePreferences(5, false, "pinch");
    events->events = {event("e1", now + 10 * minute)};
    delivery.notificationsEnabled = false;
    EXPECT_EQ(plan(), ReminderPlan::empty());
    EXPECT_EQ(events->calls, 0);
}

TEST_F(MeetingDetectorTest, WithoutPreferencesTheFallbackIsTwoMinutesWithTheDashChime) {
    events->events = {event("e1", now + 10 * minute)};
    const ReminderPlan result = plan();
    ASSERT_EQ(result.reminders.size(), 1u);
    EXPECT_EQ(result.reminders[0],
              (PlannedReminder{"e1", now + 8 * minute, 2, "Title e1", now + 10 * minute}));
    EXPECT_TRUE(result.soundEnabled);
    EXPECT_EQ(result.soundVariant, ReminderChimeVariant::dash);
}

TEST_F(MeetingDetectorTest, PlansLeadsFromEventsFallbackAndStartReminder) {
    struct Case {
        const char* name;
        bool atStart;
        std::int64_t fallback;
        std::vector<UpcomingEvent> events;
        Pairs expected;
    };
    const Case cases[] = {
        {"past fire times are dropped, one exactly now is kept",
         false,
         2,
         {event("e1", now + 5 * minute, std::vector<int>{10, 2}),
          event("e2", now + 5 * minute, std::vector<int>{5})},
         {{"e2", 5}, {"e1", 2}}},
        {"a negative fallback is the start", false, -5, {event("e1", now + minute)}, {{"e1", 0}}},
        {"an empty lead list takes the fallback",
         false,
         3,
         {event("e1", now + 10 * minute, std::vector<int>{})},
         {{"e1", 3}}},
        {"the start reminder is added once",
         true,
         2,
         {event("e1", now + 20 * minute, std::vector<int>{10}),
          event("e2", now + 20 * minute, std::vector<int>{0, 0})},
         {{"e1", 10}, {"e1", 0}, {"e2", 0}}},
        {"an all-day event is never planned",
         true,
         2,
         {event("e1", now + 20 * minute, std::nullopt, true)},
         {}},
        {"ties go by event id, then lead",
         false,
         2,
         {event("b", now + 10 * minute, std::vector<int>{5}),
          event("a", now + 10 * minute, std::vector<int>{5})},
         {{"a", 5}, {"b", 5}}},
        {"twelve own leads keep the ten smallest",
         false,
         2,
         {event("e1", now + 100 * minute, std::vector<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
         {{"e1", 10},
          {"e1", 9},
          {"e1", 8},
          {"e1", 7},
          {"e1", 6},
          {"e1", 5},
          {"e1", 4},
          {"e1", 3},
          {"e1", 2},
          {"e1", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delivery.alsoRemindAtStart = c.atStart;
        storePreferences(c.fallback, true, std::nullopt);
        events->events = c.events;
        EXPECT_EQ(planned(), c.expected);
    }
}

TEST_F(MeetingDetectorTest, AnEnabledOverrideReplacesTheEventsLeadsAndIsCappedWithAnErrorLine) {
    delivery.alsoRemindAtStart = true;
    events->events = {event("over", now + 100 * minute, std::vector<int>{5}),
                      event("bare", now + 100 * minute, std::vector<int>{5}),
                      event("many", now + 100 * minute),
                      event("day", now + 100 * minute, std::nullopt, true)};
    overrideWith("over", {30, 0, -4});
    overrideWith("bare", {});
    overrideWith("many", {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4});
    overrideWith("day", {10});
    Testing::LogCapture log;
    const Pairs result = planned();
    EXPECT_NE(log.text().find("event many has 12 lead times (> 10); capping"), std::string::npos);

    Pairs expected;
    expected.emplace_back("over", 30);
    for (std::int64_t lead = 13; lead >= 4; --lead)
        expected.emplace_back("many", lead);
    expected.emplace_back("bare", 5);
    expected.emplace_back("over", 0);  // 0 and -4 raised to 0: one reminder at the start
    expected.emplace_back("bare", 0);
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(-a.second, a.first) < std::make_tuple(-b.second, b.first);
    });
    EXPECT_EQ(result, expected);
}

TEST_F(MeetingDetectorTest, SoundComesFromThePreferencesAndAnUnknownChimeIsDash) {
    events->events = {event("e1", now + 10 * minute)};
    storePreferences(2, false, "bell");
    EXPECT_FALSE(plan().soundEnabled);
    EXPECT_EQ(plan().soundVariant, ReminderChimeVariant::dash);
    storePreferences(2, true, "sprinkle");
    EXPECT_EQ(plan().soundVariant, ReminderChimeVariant::sprinkle);
}

TEST_F(MeetingDetectorTest, ALeadThatLeavesTheTimeRangeIsSkippedWithAWarnLine) {
    storePreferences(std::numeric_limits<std::int64_t>::max() / 1000, true, std::nullopt);
    delivery.alsoRemindAtStart = true;
    events->events = {event("e1", now + minute)};
    Testing::LogCapture log;
    EXPECT_EQ(planned(), (Pairs{{"e1", 0}}));
    EXPECT_NE(log.text().find("for event e1 leaves the time range; skipped"), std::string::npos);
}

TEST_F(MeetingDetectorTest, ReadFailuresFailThePlan) {
    events->events = {event("e1", now + 10 * minute)};
    events->fails = true;
    EXPECT_THROW(plan(), std::runtime_error);
    events->fails = false;
    database.pool->write(
        [](SQLite::Connection& db) { db.execute("DROP TABLE event_reminder_overrides"); });
    EXPECT_ANY_THROW(plan());
}

}  // namespace meeting_detector_test
}  // namespace TembraCore
