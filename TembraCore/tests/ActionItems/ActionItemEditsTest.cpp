#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_edits_test {

using Testing::outboxOperations;
using Testing::storedItem;

class ActionItemEditsTest : public ::testing::Test {
  protected:
    Testing::RecordingStore store;
    Testing::PostedNotices notices;
    std::string meeting = store.recording();
};

TEST_F(ActionItemEditsTest, EachEditSetsItsFieldsStampsTheUserAndQueuesOneUpdate) {
    struct Case {
        const char* name;
        std::function<void(ActionItemRepository&, const std::string&, const ActionItemNotifying&)>
            edit;
        std::function<void(const ActionItem&)> check;
        bool stampsUser;
    };
    const std::vector<Case> cases = {
        {"complete",
         [](auto& repo, auto& id, auto& n) {
             Async::blockOn([&] { return repo.setCompletedAsync(id, 500, n); });
         },
         [](const ActionItem& i) { EXPECT_EQ(i.completedAtMs, 500); }, true},
        {"reopen", [](auto& repo, auto& id, auto& n) { repo.setCompleted(id, std::nullopt, n); },
         [](const ActionItem& i) { EXPECT_FALSE(i.completedAtMs); }, true},
        {"due",
         [](auto& repo, auto& id, auto& n) {
             Async::blockOn([&] { return repo.setDueAsync(id, 9'000, "Friday", n); });
         },
         [](const ActionItem& i) {
             EXPECT_EQ(i.dueDateMs, 9'000);
             EXPECT_EQ(i.dueDateText, "Friday");
         },
         true},
        {"clear due",
         [](auto& repo, auto& id, auto& n) { repo.setDue(id, std::nullopt, std::nullopt, n); },
         [](const ActionItem& i) {
             EXPECT_FALSE(i.dueDateMs);
             EXPECT_FALSE(i.dueDateText);
         },
         true},
        {"rename",
         [](auto& repo, auto& id, auto& n) {
             Async::blockOn([&] { return repo.renameAsync(id, "  Call  Ana\n", n); });
         },
         [](const ActionItem& i) { EXPECT_EQ(i.description, "Call  Ana"); }, true},
        {"reassign",
         [](auto& repo, auto& id, auto& n) {
             Async::blockOn(
                 [&] { return repo.reassignAsync(id, "p-2", AssigneeType::team, "Team", n); });
         },
         [](const ActionItem& i) {
             EXPECT_EQ(i.personId, "p-2");
             EXPECT_EQ(i.assigneeType, "team");
             EXPECT_EQ(i.assigneeName, "Team");
         },
         true},
        {"link person",
         [](auto& repo, auto& id, auto& n) {
             repo.linkPerson(id, "p-3", AssigneeType::speaker, n);
         },
         [](const ActionItem& i) {
             EXPECT_EQ(i.personId, "p-3");
             EXPECT_EQ(i.assigneeType, "speaker");
         },
         false},
    };
    for (const auto& c : cases) {
        const auto id = store.actionItem(meeting, [](ActionItem& i) {
            i.dueDateMs = 1;
            i.dueDateText = "soon";
            i.completedAtMs = 2;
        });
        store.clearOutbox();
        const auto before = storedItem(store, id);
        const auto noticesBefore = notices.counts().size();
        c.edit(store.actionItems, id, notices.notifier());
        const auto after = storedItem(store, id);
        c.check(after);
        EXPECT_EQ(after.userModifiedAtMs.has_value(), c.stampsUser) << c.name;
        EXPECT_EQ(after.version, before.version + 1) << c.name;
        EXPECT_EQ(after.createdAt, before.createdAt) << c.name;
        EXPECT_EQ(outboxOperations(store, id), std::vector<std::string>{"update"}) << c.name;
        EXPECT_EQ(notices.counts().size(), noticesBefore + 1) << c.name;
    }
}

TEST_F(ActionItemEditsTest, MissingDeletedAndBlankEditsChangeNothingAndTellNobody) {
    const auto item = store.actionItem(meeting);
    const auto deleted = store.actionItem(meeting, [](ActionItem& i) { i.deletedAt = 4; });
    store.clearOutbox();
    store.actionItems.setCompleted(deleted, 10, notices.notifier());
    store.actionItems.setCompleted("missing", 10, notices.notifier());
    store.actionItems.rename(item, " \n ", notices.notifier());
    EXPECT_FALSE(storedItem(store, deleted).completedAtMs);
    EXPECT_EQ(storedItem(store, item).description, "item");
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_TRUE(notices.counts().empty());

    store.actionItems.setCompleted(item, 10, notices.notifier());
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{0});
    EXPECT_EQ(Async::blockOn([&] { return store.actionItems.pendingCountAsync(); }), 0);
}

TEST_F(ActionItemEditsTest, ReassigningToAnotherPersonClearsWhatTheItemWasOwedTo) {
    struct Case {
        std::optional<std::string> from;
        std::optional<std::string> to;
        bool keepsDebt;
    };
    const std::vector<Case> cases = {
        {"p-1", "p-1", true},
        {"p-1", "p-2", false},
        {"p-1", std::nullopt, false},
        {std::nullopt, "p-1", false},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto id = store.actionItem(meeting, [&](ActionItem& i) {
            i.personId = c.from;
            i.owedToPersonId = "boss";
        });
        store.actionItems.reassign(id, c.to, AssigneeType::speaker, "Name", notices.notifier());
        EXPECT_EQ(storedItem(store, id).owedToPersonId.has_value(), c.keepsDebt)
            << c.from.value_or("-") << " -> " << c.to.value_or("-");
    }
}

TEST_F(ActionItemEditsTest, NextDisplayOrderCountsLiveItemsPerRecording) {
    for (const std::int64_t order : {0, 1, 4})
        store.actionItem(meeting, [&](ActionItem& i) { i.displayOrder = order; });
    store.actionItem(meeting, [](ActionItem& i) {
        i.displayOrder = 8;
        i.deletedAt = 1;
    });
    store.actionItem(store.recording(), [](ActionItem& i) { i.displayOrder = 20; });
    store.actionItem(meeting, [](ActionItem& i) {
        i.transcriptionId.reset();
        i.displayOrder = 2;
    });
    store.database.pool->read([&](SQLite::Connection& db) {
        EXPECT_EQ(ActionItemRepository::nextDisplayOrder(meeting, db), 5);
        EXPECT_EQ(ActionItemRepository::nextDisplayOrder(std::nullopt, db), 3);
        EXPECT_EQ(ActionItemRepository::nextDisplayOrder(std::string("none"), db), 0);
    });
}

// Another writer's change lands between the moment an edit starts and its write: the edit must
// see it, never write back the copy it would have read before.
TEST_F(ActionItemEditsTest, AnEditNeverUndoesAChangeCommittedWhileItWaited) {
    struct Case {
        const char* name;
        std::function<void(SQLite::Connection&, const std::string&)> between;
        std::function<void(const std::string&)> check;
        std::size_t notices;
    };
    const std::vector<Case> cases = {
        {"delete",
         [](SQLite::Connection& db, const std::string& id) {
             db.execute(
                 "UPDATE action_items SET deleted_at = 42, deleted_source = 'user' WHERE id "
                 "= ?",
                 {id});
         },
         [&](const std::string& id) {
             EXPECT_EQ(storedItem(store, id).deletedAt, 42);
             EXPECT_FALSE(storedItem(store, id).completedAtMs);
         },
         0},
        {"purge",
         [](SQLite::Connection& db, const std::string& id) {
             db.execute("DELETE FROM action_items WHERE id = ?", {id});
         },
         [&](const std::string& id) {
             EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items WHERE id = ?", {id}), 0);
             // Not brought back under a new id either.
             EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items WHERE completed_at_ms = 99"),
                       0);
         },
         0},
        {"rename",
         [](SQLite::Connection& db, const std::string& id) {
             db.execute(
                 "UPDATE action_items SET description = 'renamed', version = version + 1 "
                 "WHERE id = ?",
                 {id});
         },
         [&](const std::string& id) {
             const auto item = storedItem(store, id);
             EXPECT_EQ(item.description, "renamed");
             EXPECT_EQ(item.completedAtMs, 99);
         },
         1},
    };
    for (const auto& c : cases) {
        const auto id = store.actionItem(meeting, [](ActionItem& i) { i.description = "raced"; });
        const auto noticesBefore = notices.counts().size();
        std::promise<void> holding;
        std::future<void> edit;
        std::thread other([&] {
            store.database.pool->write([&](SQLite::Connection& db) {
                c.between(db, id);
                holding.set_value();
                // Gives the edit time to start and wait for the writer; the outcome checked below
                // is the same however long it takes to get there.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            });
        });
        holding.get_future().wait();
        store.actionItems.setCompleted(id, 99, notices.notifier());
        other.join();
        c.check(id);
        EXPECT_EQ(notices.counts().size(), noticesBefore + c.notices) << c.name;
    }
}

}  // namespace action_item_edits_test
}  // namespace TembraCore
