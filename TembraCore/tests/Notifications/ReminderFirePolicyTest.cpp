#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Notifications/ReminderFirePolicy.h"

namespace TembraCore {
namespace reminder_fire_policy_test {

using ReminderFirePolicy::Batch;
using ReminderFirePolicy::Fire;
using ReminderFirePolicy::FireKeySet;

Fire fire(const std::string& event, std::int64_t at, std::int64_t lead) {
    return {event, at, reminderIdentifier(event, lead), lead};
}

ScheduledReminder row(const std::string& id, std::optional<std::string> event,
                      std::optional<std::int64_t> at, std::optional<std::string> identifier,
                      std::optional<std::int64_t> lead) {
    auto reminder = ScheduledReminder::make(std::move(event), at, std::move(identifier), lead);
    reminder.id = id;
    return reminder;
}

TEST(ReminderFirePolicy, BatchesDueFiresByFreshnessAndTheLatestLeadPerEvent) {
    constexpr std::int64_t now = 10'000'000;
    struct Case {
        const char* name;
        std::vector<Fire> fires;
        FireKeySet handled;
        Batch expected;
    };
    const Fire dueNow = fire("e1", now, 0);
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"due now and unhandled", {dueNow}, {}, {{dueNow}, {}}},
        {"due now but handled", {dueNow}, {{dueNow.identifier, now}}, {}},
        {"a handled row that moved is considered again",
         {dueNow},
         {{dueNow.identifier, now - 60'000}},
         {{dueNow}, {}}},
        {"one millisecond ahead", {fire("e1", now + 1, 0)}, {}, {}},
        {"exactly five minutes late is fresh",
         {fire("e1", now - 300'000, 5)},
         {},
         {{fire("e1", now - 300'000, 5)}, {}}},
        {"a millisecond more is stale",
         {fire("e1", now - 300'001, 5)},
         {},
         {{}, {fire("e1", now - 300'001, 5)}}},
        {"the latest lead of an event wins",
         {fire("e1", now - 240'000, 10), fire("e1", now - 1'000, 5)},
         {},
         {{fire("e1", now - 1'000, 5)}, {fire("e1", now - 240'000, 10)}}},
        {"equal times: the smaller identifier wins",
         {fire("e1", now, 5), fire("e1", now, 10)},
         {},
         {{fire("e1", now, 10)}, {fire("e1", now, 5)}}},
        {"lists sorted by time then identifier, stale before fresh losers",
         {fire("e2", now - 1'000, 1), fire("e1", now - 400'000, 2), fire("e2", now - 2'000, 3),
          fire("e3", now - 1'000, 0)},
         {},
         {{fire("e2", now - 1'000, 1), fire("e3", now - 1'000, 0)},
          {fire("e1", now - 400'000, 2), fire("e2", now - 2'000, 3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Batch batch = ReminderFirePolicy::batch(now, c.fires, c.handled);
        EXPECT_EQ(batch, c.expected);
        FireKeySet keys;
        for (const auto* list : {&c.expected.presented, &c.expected.skipped})
            for (const Fire& f : *list)
                keys.insert({f.identifier, f.firesAtMs});
        EXPECT_EQ(batch.keys(), keys);
    }
}

TEST(ReminderFirePolicy, NextFireIsStrictlyLaterHandledOrNot) {
    const std::vector<Fire> fires = {fire("e1", 100, 0), fire("e2", 300, 0), fire("e3", 200, 0)};
    EXPECT_EQ(ReminderFirePolicy::nextFireAtMs(0, {}), std::nullopt);
    EXPECT_EQ(ReminderFirePolicy::nextFireAtMs(99, fires), 100);
    EXPECT_EQ(ReminderFirePolicy::nextFireAtMs(100, fires), 200);
    EXPECT_EQ(ReminderFirePolicy::nextFireAtMs(300, fires), std::nullopt);
}

TEST(ReminderFirePolicy, LedgerRowsBecomeFiresWithTheBuiltIdentifierWhereNoneIsStored) {
    auto deleted = row("r4", "e4", 400, std::nullopt, 1);
    deleted.deletedAt = 1;
    const std::vector<ScheduledReminder> ledger = {
        row("r1", "e1", 100, std::nullopt, 10),
        row("r2", "e1", 200, std::nullopt, std::nullopt),
        row("r3", "e2", 300, "tembra.reminder.custom", std::nullopt),
        deleted,
        row("r5", std::nullopt, 500, std::nullopt, 1),
        row("r6", "e6", std::nullopt, std::nullopt, 1),
    };
    EXPECT_EQ(ReminderFirePolicy::fires(ledger),
              (std::vector<Fire>{{"e1", 100, "tembra.reminder.e1.10", 10},
                                 {"e1", 200, "tembra.reminder.e1.0", 0},
                                 {"e2", 300, "tembra.reminder.custom", 0}}));
}

TEST(ReminderFirePolicy, DedupeKeepsTheSmallestIdPerIdentifier) {
    const std::vector<ScheduledReminder> rows = {
        row("c", "e1", 1, "tembra.reminder.e1.5", 5), row("a2", "e2", 1, std::nullopt, 0),
        row("a", "e1", 1, std::nullopt, 5),  // same key, built from event and lead
        row("b", "e1", 1, "tembra.reminder.e1.5", 5), row("z", "e2", 1, "tembra.reminder.e2.1", 1),
    };
    const auto result = ReminderFirePolicy::dedupeLedger(rows);
    ASSERT_EQ(result.kept.size(), 3u);
    EXPECT_EQ(result.kept[0].id, "a2");
    EXPECT_EQ(result.kept[1].id, "a");
    EXPECT_EQ(result.kept[2].id, "z");
    EXPECT_EQ(result.byIdentifier.at("tembra.reminder.e1.5").id, "a");
    EXPECT_EQ(result.byIdentifier.at("tembra.reminder.e2.0").id, "a2");
    EXPECT_EQ(result.duplicateIds, (std::vector<std::string>{"c", "b"}));
}

TEST(ReminderFirePolicy, OnlyTwoEqualPresentKeysAreTheSameMeeting) {
    const auto local = CalendarSourceKey::local("x");
    const auto source = CalendarSourceKey::source("sub", "x");
    EXPECT_TRUE(ReminderFirePolicy::isDifferentMeeting(std::nullopt, std::nullopt));
    EXPECT_TRUE(ReminderFirePolicy::isDifferentMeeting(local, std::nullopt));
    EXPECT_FALSE(ReminderFirePolicy::isDifferentMeeting(local, CalendarSourceKey::local("x")));
    EXPECT_TRUE(ReminderFirePolicy::isDifferentMeeting(local, CalendarSourceKey::local("y")));
    EXPECT_TRUE(ReminderFirePolicy::isDifferentMeeting(local, source));
    EXPECT_FALSE(
        ReminderFirePolicy::isDifferentMeeting(source, CalendarSourceKey::source("sub", "x")));
    EXPECT_TRUE(
        ReminderFirePolicy::isDifferentMeeting(source, CalendarSourceKey::source("other", "x")));
}

}  // namespace reminder_fire_policy_test
}  // namespace TembraCore
