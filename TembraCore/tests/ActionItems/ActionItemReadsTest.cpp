#include <gtest/gtest.h>

#include <algorithm>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_reads_test {

class ActionItemReadsTest : public ::testing::Test {
  protected:
    // A live item with the given columns set directly.
    std::string item(const std::string& assignments = "", std::vector<SQLite::Value> values = {}) {
        const auto id = store.actionItem(meeting);
        if (!assignments.empty())
            store.set("action_items", assignments, id, std::move(values));
        return id;
    }

    std::string completed(std::int64_t atMs, std::optional<std::string> personId = std::nullopt) {
        return item("completed_at_ms = ?, person_id = ?",
                    {atMs, personId ? SQLite::Value(*personId) : SQLite::Value(nullptr)});
    }

    std::string selfPerson(const std::string& name) {
        const auto person = store.person(name, name + "@example.com");
        store.participation(person, [](PersonParticipation& p) { p.isSelf = true; });
        return person;
    }

    std::vector<std::string> ids(const std::vector<ActionItem>& items) {
        std::vector<std::string> result;
        for (const auto& each : items)
            result.push_back(each.id);
        return result;
    }

    // Every id of the scope, walked page by page.
    std::vector<std::string> walk(const CompletedScope& scope, std::int64_t pageSize) {
        std::vector<std::string> seen;
        std::optional<CompletedCursor> cursor;
        for (int guard = 0; guard < 100; ++guard) {
            const auto page = store.actionItems.completedItemsPage(scope, cursor, pageSize);
            for (const auto& each : page.items)
                seen.push_back(each.id);
            EXPECT_EQ(page.hasMore, page.nextCursor.has_value());
            if (!page.hasMore)
                return seen;
            EXPECT_EQ(page.nextCursor->id, page.items.back().id);
            cursor = page.nextCursor;
        }
        ADD_FAILURE() << "the walk did not end";
        return seen;
    }

    Testing::RecordingStore store;
    std::string meeting = store.recording();
};

TEST_F(ActionItemReadsTest, SnapshotHoldsOpenItemsNewestFirstAndTheUserOnlyFromOneRead) {
    const auto empty = Async::blockOn([&] { return store.actionItems.openItemsSnapshotAsync(); });
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.selfIds.empty());
    EXPECT_FALSE(empty.hasCompletedItems);

    const auto older = item("created_at = 100");
    const auto tieLow = item("created_at = 200");
    const auto tieHigh = item("created_at = 200");
    completed(300);
    item("deleted_at = 400");
    const auto self = selfPerson("Me");
    const auto merged = selfPerson("Merged");
    store.set("persons", "merged_into_person_id = ?", merged, {self});
    const auto goneParticipation = store.person("Gone", "gone@example.com");
    const auto participation =
        store.participation(goneParticipation, [](PersonParticipation& p) { p.isSelf = true; });
    store.set("person_participations", "deleted_at = 5", participation);
    store.person("Other", "other@example.com");

    const auto snapshot = store.actionItems.openItemsSnapshot();
    EXPECT_EQ(ids(snapshot.items), (std::vector<std::string>{std::max(tieLow, tieHigh),
                                                             std::min(tieLow, tieHigh), older}));
    EXPECT_EQ(snapshot.selfIds, std::set<std::string>{self});
    EXPECT_TRUE(snapshot.hasCompletedItems);
}

TEST_F(ActionItemReadsTest, CompletedPagesWalkTheHistoryAcrossTiesWithoutRepeatsOrGaps) {
    const auto alice = store.person("Alice", "alice@example.com");
    const auto bob = store.person("Bob", "bob@example.com");
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (int i = 0; i < 7; ++i) {
        // Five items share one millisecond, so pages end between them.
        const std::int64_t at = i < 5 ? 1'000 : 2'000 + i;
        expected.emplace_back(at, completed(at, i % 2 == 0 ? std::optional(alice) : std::nullopt));
    }
    expected.emplace_back(1'500, completed(1'500, bob));
    item();  // open
    item("completed_at_ms = 9000, deleted_at = 9000");
    std::sort(expected.rbegin(), expected.rend());
    std::vector<std::string> all;
    for (const auto& [at, id] : expected)
        all.push_back(id);

    for (const std::int64_t size : {1, 2, 3, 8, 50})
        EXPECT_EQ(walk(CompletedScope::all(), size), all) << "page size " << size;

    std::vector<std::string> unassigned;
    std::vector<std::string> alices;
    for (const auto& id : all) {
        const auto person = Testing::storedItem(store, id).personId;
        if (!person)
            unassigned.push_back(id);
        else if (*person == alice)
            alices.push_back(id);
    }
    EXPECT_EQ(walk(CompletedScope::unassigned(), 2), unassigned);
    EXPECT_EQ(walk(CompletedScope::selfPersons({alice}), 2), alices);
    EXPECT_EQ(walk(CompletedScope::selfPersons({alice, bob}), 3).size(), alices.size() + 1);
    EXPECT_TRUE(walk(CompletedScope::selfPersons({}), 2).empty());
}

TEST_F(ActionItemReadsTest, PageEdgesExactFitZeroSizeAndBadSizes) {
    const auto a = completed(10);
    const auto b = completed(20);
    const auto exact = store.actionItems.completedItemsPage(CompletedScope::all(), std::nullopt, 2);
    EXPECT_EQ(ids(exact.items), (std::vector<std::string>{b, a}));
    EXPECT_FALSE(exact.hasMore);
    EXPECT_FALSE(exact.nextCursor);

    const auto zero = Async::blockOn([&] {
        return store.actionItems.completedItemsPageAsync(CompletedScope::all(), std::nullopt, 0);
    });
    EXPECT_TRUE(zero.items.empty());
    EXPECT_TRUE(zero.hasMore);
    EXPECT_FALSE(zero.nextCursor);

    const auto after =
        store.actionItems.completedItemsPage(CompletedScope::all(), CompletedCursor{20, b}, 5);
    EXPECT_EQ(ids(after.items), std::vector<std::string>{a});
    for (const std::int64_t bad : {std::int64_t{-1}, ActionItemRepository::maxPageSize + 1})
        EXPECT_THROW(store.actionItems.completedItemsPage(CompletedScope::all(), std::nullopt, bad),
                     TembraDatabaseError);
}

TEST_F(ActionItemReadsTest, PurgeRemovesOnlySoftDeletedRowsAndQueuesNothing) {
    const auto live = item();
    const auto trashed = item("deleted_at = 50, deleted_source = 'user'");
    const auto unsourced = item("deleted_at = 60");
    const auto retired = item("deleted_at = 70, deleted_source = 'regeneration'");
    store.clearOutbox();

    EXPECT_FALSE(store.actionItems.purge(std::string("missing")));
    EXPECT_THROW(store.actionItems.purge(live), TembraDatabaseError);
    try {
        store.actionItems.purge(std::vector<std::string>{trashed, live});
        ADD_FAILURE() << "a live row was purged";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::invariantViolation);
    }
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items"), 4);  // nothing of the call went

    EXPECT_TRUE(Async::blockOn([&] {
                    return store.actionItems.purgeAsync(std::vector<std::string>{});
                }).empty());
    EXPECT_EQ(store.actionItems.purge(std::vector<std::string>{trashed, trashed, "missing"}),
              std::vector<std::string>{trashed});

    const auto removed = Async::blockOn([&] { return store.actionItems.purgeTrashAsync(); });
    EXPECT_EQ(removed, std::vector<std::string>{unsourced});
    EXPECT_TRUE(store.actionItems.fetchIncludingDeleted(retired));
    const auto one = Async::blockOn([&] { return store.actionItems.purgeAsync(retired); });
    ASSERT_TRUE(one);
    EXPECT_EQ(one->deletedSource, "regeneration");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items"), 1);
    EXPECT_TRUE(store.actionItems.fetch(live));
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(ActionItemReadsTest, OpenCompletedAndPendingReadsUseTheirPartialIndexes) {
    struct Case {
        std::string sql;
        std::string index;
    };
    const std::vector<Case> cases = {
        {"SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NULL ORDER "
         "BY created_at DESC, id DESC",
         "ix_action_items_open_created"},
        {"SELECT EXISTS(SELECT 1 FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS "
         "NOT NULL)",
         "ix_action_items_completed_page"},
        {"SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL AND "
         "(completed_at_ms, id) < (1, 'x') ORDER BY completed_at_ms DESC, id DESC LIMIT 5",
         "ix_action_items_completed_page"},
        {"SELECT * FROM action_items WHERE deleted_at IS NULL AND completed_at_ms IS NOT NULL AND "
         "person_id IN ('a') AND (completed_at_ms, id) < (1, 'x') ORDER BY completed_at_ms "
         "DESC, id DESC LIMIT 5",
         "ix_action_items_completed_owner_page"},
        {"SELECT COUNT(*) FROM action_items WHERE completed_at_ms IS NULL AND deleted_at IS NULL",
         "ix_action_items_open_created"},
        {"SELECT ai.*, t.deleted_at AS trash_parent_deleted_at FROM action_items ai LEFT JOIN "
         "transcriptions t ON t.id = ai.transcription_id WHERE " +
             ActionItemRepository::trashVisiblePredicate() +
             " AND (ai.deleted_at, ai.id) < (1, 'x') ORDER BY ai.deleted_at DESC, ai.id DESC "
             "LIMIT 5",
         "ix_action_items_trash"},
        {"SELECT COUNT(*) FROM action_items ai WHERE " +
             ActionItemRepository::trashVisiblePredicate(),
         "COVERING INDEX ix_action_items_trash"},
        {"SELECT COUNT(*) FROM action_items ai LEFT JOIN transcriptions t ON t.id = "
         "ai.transcription_id WHERE ai.deleted_at IS NOT NULL AND " +
             ActionItemRepository::userDeletionPredicate(),
         "COVERING INDEX ix_action_items_trash"},
    };
    for (const auto& c : cases) {
        std::string plan;
        for (const auto& row : store.database.rows("EXPLAIN QUERY PLAN " + c.sql))
            plan += row.text("detail") + "\n";
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.sql << "\n" << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.sql << "\n" << plan;
    }
}

}  // namespace action_item_reads_test
}  // namespace TembraCore
