#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemQueries.h"
#include "TembraCore/tests/People/PeopleTestSupport.h"

namespace TembraCore {
namespace action_item_queries_test {

constexpr std::int64_t nowMs = 1'780'000'000'000;  // afternoon, UTC
constexpr std::int64_t dayMs = 86'400'000;
using Filter = ActionItemQueries::Filter;
using Sort = ActionItemQueries::Sort;
using Ids = std::vector<std::string>;

class ActionItemQueriesTest : public ::testing::Test {
  protected:
    Testing::PeopleStore store;
    std::shared_ptr<ActionItemRepository> actionItems = std::make_shared<ActionItemRepository>(
        store.database.pool, Testing::testIdentity(), store.policy, store.database.telemetry());
    ActionItemQueries queries{
        actionItems, store.persons, *GregorianCalendar::inTimeZone("UTC"), [] { return nowMs; },
        {},          "en_US"};
    std::int64_t created = 1'000;

    // Items are created one millisecond apart, so "newest first" is the reverse of this order.
    std::string item(const std::function<void(ActionItem&)>& shape) {
        ActionItem value(std::string("item"));
        value.displayOrder = 0;
        value.assigneeType = "speaker";
        shape(value);
        const auto stored = actionItems->insert(value);
        store.database.pool->write([&](SQLite::Connection& db) {
            db.execute("UPDATE action_items SET created_at = ? WHERE id = ?",
                       {created++, stored.id});
        });
        return stored.id;
    }
    static Ids ids(const std::vector<ActionItemView>& views) {
        Ids found;
        for (const auto& view : views)
            found.push_back(view.id);
        return found;
    }
    ActionItemQueries::Snapshot snapshot() {
        return Async::blockOn([this] { return queries.snapshotAsync(); });
    }
};

TEST_F(ActionItemQueriesTest, ProjectionFillsGapsAndFiltersHandleAnEmptySelfSet) {
    const auto ann = store.person("ann@x.org");
    const auto bare = item([](ActionItem& i) {
        i.description.reset();
        i.assigneeType = "robot";
        i.displayOrder.reset();
    });
    const auto anns = item([&](ActionItem& i) { i.personId = ann.id; });
    const auto late = item([&](ActionItem& i) { i.dueDateMs = nowMs - 2 * dayMs; });
    const auto doneLate = item([&](ActionItem& i) {
        i.dueDateMs = nowMs - 2 * dayMs;
        i.completedAtMs = nowMs;
    });

    const auto all = queries.items(Filter::all, Sort::createdAt);
    ASSERT_EQ(all.size(), 4u);
    const auto& projected = all.back();  // display order 0 like the others; input order kept
    EXPECT_EQ(projected.id, bare);
    EXPECT_EQ(projected.description, "");
    EXPECT_EQ(projected.assigneeType, AssigneeType::unassigned);
    EXPECT_EQ(projected.displayOrder, 0);
    EXPECT_EQ(projected.createdAtMs, 1'000);

    EXPECT_TRUE(queries.items(Filter::justMe, Sort::urgency).empty());
    EXPECT_EQ(ids(queries.items(Filter::others, Sort::urgency)), Ids{anns});
    EXPECT_EQ(ids(queries.items(Filter::overdue, Sort::urgency)), Ids{late});
    const auto viaTask =
        Async::blockOn([this] { return queries.itemsAsync(Filter::all, Sort::dueDate); });
    EXPECT_EQ(ids(viaTask), (Ids{doneLate, late, anns, bare}));

    store.participation(ann.id, [](PersonParticipation& p) { p.isSelf = true; });
    const auto open = snapshot();
    EXPECT_EQ(open.selfIds, std::set<std::string>{ann.id});
    EXPECT_TRUE(open.hasCompletedItems);
    EXPECT_EQ(ids(open.views), (Ids{late, anns, bare}));
    EXPECT_EQ(ids(ActionItemQueries::items(open, Filter::justMe, Sort::urgency)), Ids{anns});
    EXPECT_TRUE(ActionItemQueries::items(open, Filter::others, Sort::urgency).empty());
}

TEST_F(ActionItemQueriesTest, SortsAreStableAndGlanceCountsEveryPressingItem) {
    std::vector<std::string> overdue;
    std::vector<std::string> today;
    for (int i = 0; i < 5; ++i)
        overdue.push_back(item([&](ActionItem& a) { a.dueDateMs = nowMs - (i + 1) * dayMs; }));
    for (int i = 0; i < 3; ++i)
        today.push_back(item([&](ActionItem& a) { a.dueDateMs = nowMs - 60'000 * (i + 1); }));
    const auto undatedOld = item([](ActionItem& a) { a.displayOrder = 2; });
    const auto undatedNew = item([](ActionItem& a) { a.displayOrder = 1; });
    const auto tieOld = item([](ActionItem& a) { a.dueDateMs = nowMs + 3 * dayMs; });
    const auto tieNew = item([](ActionItem& a) { a.dueDateMs = nowMs + 3 * dayMs; });

    const auto glance = queries.glance(2);
    EXPECT_EQ(ids(glance.items), (Ids{overdue[4], overdue[3]}));
    EXPECT_EQ(glance.overdueCount, 5);
    EXPECT_EQ(glance.dueTodayCount, 3);
    const auto none = Async::blockOn([this] { return queries.glanceAsync(-1); });
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.overdueCount, 5);
    EXPECT_EQ(none.dueTodayCount, 3);

    const auto urgent = ids(queries.items(Filter::all, Sort::urgency));
    // Within "none", newest created first as read; equal due instants likewise.
    EXPECT_EQ(Ids(urgent.end() - 4, urgent.end()), (Ids{tieNew, tieOld, undatedNew, undatedOld}));
    const auto byOrder = ids(queries.items(Filter::all, Sort::createdAt));
    EXPECT_EQ(Ids(byOrder.end() - 2, byOrder.end()), (Ids{undatedNew, undatedOld}));
    EXPECT_EQ(byOrder.front(), tieNew);
    EXPECT_EQ(ids(queries.dueNowItems()), (Ids{overdue[4], overdue[3], overdue[2], overdue[1],
                                               overdue[0], today[2], today[1], today[0]}));
    EXPECT_EQ(ids(queries.topOpenItems(3)), (Ids{overdue[4], overdue[3], overdue[2]}));
    EXPECT_TRUE(queries.topOpenItems(-3).empty());
}

TEST_F(ActionItemQueriesTest, WaitingOnOrdersByOverdueThenOpenThenNameAndFallsBackToAssignees) {
    const auto me = store.person("me@x.org");
    store.participation(me.id, [](PersonParticipation& p) { p.isSelf = true; });
    const auto named = [&](const std::string& email, std::optional<std::string> name) {
        return store.person(email, [&](Person& p) { p.displayName = std::move(name); });
    };
    const auto busy = named("busy@x.org", "bob");
    const auto late = named("late@x.org", "Zed");
    const auto anna = named("anna@x.org", "anna");
    const auto carl = named("carl@x.org", "Carl");
    const auto gone = named("gone@x.org", "Gone Name");
    store.persons->softDelete(gone.id);
    const auto nameless = named("nameless@x.org", std::nullopt);
    const auto blank = named("blank@x.org", std::nullopt);

    const auto give = [&](const Person& person, int count, std::optional<std::string> assignee,
                          std::optional<std::int64_t> due = std::nullopt) {
        for (int i = 0; i < count; ++i)
            item([&](ActionItem& a) {
                a.personId = person.id;
                a.assigneeName = assignee;
                a.dueDateMs = due;
            });
    };
    give(busy, 9, std::nullopt);
    give(late, 1, std::nullopt, nowMs - 3 * dayMs);
    give(late, 1, std::nullopt);
    give(anna, 1, std::nullopt);
    give(carl, 1, std::nullopt);
    give(gone, 1, std::nullopt);
    give(gone, 1, "  Gina  ");
    give(nameless, 2, std::nullopt);
    give(blank, 1, " \n ");
    give(me, 4, "Me");
    item([&](ActionItem& a) {
        a.personId = anna.id;
        a.completedAtMs = nowMs;
    });

    using W = ActionItemQueries::WaitingOnPerson;
    const auto waiting = queries.waitingOn(10);
    EXPECT_EQ(waiting, (std::vector<W>{{late.id, "Zed", 2, 1},
                                       {busy.id, "bob", 9, 0},
                                       {gone.id, "Gina", 2, 0},
                                       {anna.id, "anna", 1, 0},
                                       {carl.id, "Carl", 1, 0}}));
    EXPECT_EQ(queries.waitingOn(2).size(), 2u);
    EXPECT_TRUE(queries.waitingOn(-1).empty());
}

TEST_F(ActionItemQueriesTest, PersonLedgerPassesTheLedgerReadsThrough) {
    const auto me = store.person("me@x.org");
    const auto pat = store.person("pat@x.org");
    const auto owed = item([&](ActionItem& a) {
        a.personId = me.id;
        a.owedToPersonId = pat.id;
    });
    const auto theirs = item([&](ActionItem& a) { a.personId = pat.id; });

    const auto before = queries.personLedger(pat.id);
    EXPECT_EQ(before.first.size(), 1u);
    EXPECT_TRUE(before.second.empty());  // no self person known yet

    store.participation(me.id, [](PersonParticipation& p) { p.isSelf = true; });
    const auto after = Async::blockOn([&] { return queries.personLedgerAsync(pat.id); });
    ASSERT_EQ(after.first.size(), 1u);
    EXPECT_EQ(after.first[0].id, theirs);
    ASSERT_EQ(after.second.size(), 1u);
    EXPECT_EQ(after.second[0].id, owed);
    EXPECT_EQ(after, queries.personLedger(pat.id));
}

TEST(UrgencyClassifierTest, AgreesWithTheItemByItemBucketsAcrossDayAndZoneEdges) {
    // 2026-03-08 is a daylight-saving change in New York; the UTC case has none.
    for (const auto* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        const auto calendar = *GregorianCalendar::inTimeZone(zone);
        for (const std::int64_t now : {nowMs, std::int64_t{1'772'960'400'000}}) {
            const UrgencyClassifier classifier(now, calendar);
            const auto today = *calendar.startOfDay(now);
            std::vector<std::int64_t> dues = {today - 1, today, *calendar.addingDays(today, 1),
                                              *calendar.addingDays(today, 7) - 1,
                                              *calendar.addingDays(today, 7)};
            for (std::int64_t offset = -3 * dayMs; offset <= 9 * dayMs; offset += 3'600'000)
                dues.push_back(now + offset);
            for (const auto due : dues)
                for (const auto completed : {std::optional<std::int64_t>(), std::optional(now)}) {
                    SCOPED_TRACE(std::string(zone) + " due=" + std::to_string(due));
                    EXPECT_EQ(classifier.bucket(due, completed),
                              urgencyBucket(due, completed, now, calendar));
                }
            EXPECT_EQ(classifier.bucket(std::nullopt, std::nullopt), UrgencyBucket::none);
        }
    }
}

}  // namespace action_item_queries_test
}  // namespace TembraCore
