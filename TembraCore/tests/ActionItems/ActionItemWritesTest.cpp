#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_writes_test {

using Testing::outboxOperations;
using Testing::storedItem;

class ActionItemWritesTest : public ::testing::Test {
  protected:
    std::int64_t openCount() {
        return store.count(
            "SELECT COUNT(*) FROM action_items WHERE completed_at_ms IS NULL AND deleted_at IS "
            "NULL");
    }

    Testing::RecordingStore store;
    Testing::PostedNotices notices;
    std::string meeting = store.recording();
    std::string otherMeeting = store.recording();
};

TEST_F(ActionItemWritesTest, DeletingAnItemTrashesItOnceQueuesOneRowAndPostsTheCount) {
    const auto item = store.actionItem(meeting);
    store.actionItem(otherMeeting);
    const auto before = storedItem(store, item);

    Async::blockOn([&] { return store.actionItems.softDeleteAsync(item, notices.notifier()); });
    const auto deleted = storedItem(store, item);
    ASSERT_TRUE(deleted.deletedAt);
    EXPECT_EQ(deleted.deletedSource, "user");
    EXPECT_EQ(deleted.updatedAt, *deleted.deletedAt);
    EXPECT_EQ(deleted.version, before.version + 1);
    // The earlier insert is coalesced away; the payload carries the tombstone.
    EXPECT_EQ(outboxOperations(store, item), std::vector<std::string>{"soft_delete"});
    EXPECT_NE(Testing::outboxPayload(store, item).find("\"deleted_source\":\"user\""),
              std::string::npos);
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{1});

    store.actionItems.softDelete(item, notices.notifier());
    store.actionItems.softDelete("missing", notices.notifier());
    EXPECT_EQ(storedItem(store, item).version, deleted.version);
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{1});
}

TEST_F(ActionItemWritesTest, DeletingARecordingsItemsTouchesOnlyItsLiveOnes) {
    std::vector<std::string> live;
    for (int i = 0; i < 3; ++i)
        live.push_back(store.actionItem(meeting));
    const auto earlier = store.actionItem(meeting);
    store.set("action_items", "deleted_at = 5, deleted_source = 'retention'", earlier);
    const auto unsourced = store.actionItem(meeting);
    store.set("action_items", "deleted_at = 6", unsourced);
    const auto elsewhere = store.actionItem(otherMeeting);
    store.clearOutbox();

    EXPECT_EQ(store.actionItems.softDeleteAll(store.recording(), notices.notifier()), 0);
    EXPECT_TRUE(notices.counts().empty());

    const auto deleted = Async::blockOn(
        [&] { return store.actionItems.softDeleteAllAsync(meeting, notices.notifier()); });
    EXPECT_EQ(deleted, 3);
    for (const auto& id : live) {
        EXPECT_EQ(storedItem(store, id).deletedSource, "user");
        EXPECT_EQ(outboxOperations(store, id), std::vector<std::string>{"soft_delete"});
    }
    EXPECT_EQ(storedItem(store, earlier).deletedSource, "retention");
    EXPECT_EQ(storedItem(store, earlier).deletedAt, 5);
    EXPECT_EQ(storedItem(store, unsourced).deletedSource, std::nullopt);
    EXPECT_FALSE(storedItem(store, elsewhere).deletedAt);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = 'action_items'"), 3);
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{1});
}

TEST_F(ActionItemWritesTest, RestoringBringsAnItemBackAsItWasAndIgnoresLiveOnes) {
    const auto item = store.actionItem(meeting, [](ActionItem& i) { i.completedAtMs = 77; });
    store.actionItems.softDelete(item, notices.notifier());
    const auto deleted = storedItem(store, item);

    const auto restored =
        Async::blockOn([&] { return store.actionItems.restoreAsync(item, notices.notifier()); });
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->completedAtMs, 77);
    EXPECT_FALSE(restored->deletedAt);
    EXPECT_FALSE(restored->deletedSource);
    EXPECT_EQ(restored->version, deleted.version + 1);
    EXPECT_EQ(storedItem(store, item).version, restored->version);
    EXPECT_EQ(outboxOperations(store, item), std::vector<std::string>{"update"});
    // Both notices count no open item: the restored one is completed.
    EXPECT_EQ(notices.counts(), (std::vector<std::int64_t>{0, 0}));

    EXPECT_FALSE(store.actionItems.restore(item, notices.notifier()));
    EXPECT_FALSE(store.actionItems.restore("missing", notices.notifier()));
    EXPECT_EQ(notices.counts().size(), 2u);
}

TEST_F(ActionItemWritesTest, CreatingByHandTrimsTheTextNumbersPerRecordingAndCountsAllOpenItems) {
    store.actionItem(otherMeeting);
    ManualActionItemDraft draft;
    draft.description = " \n\t ";
    EXPECT_FALSE(store.actionItems.createManual(draft, notices.notifier()));
    EXPECT_TRUE(notices.counts().empty());

    draft.description = "  Send the deck \n";
    draft.assigneeType = AssigneeType::speaker;
    draft.assigneeName = " Ana ";
    draft.dueDateText = " Friday ";
    draft.dueDateMs = 1'234;
    draft.transcriptionId = meeting;
    draft.personId = "person-1";
    draft.owedToPersonId = "person-2";
    const auto first = Async::blockOn(
        [&] { return store.actionItems.createManualAsync(draft, notices.notifier()); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->description, "Send the deck");
    EXPECT_EQ(first->assigneeName, " Ana ");
    EXPECT_EQ(first->dueDateText, " Friday ");
    EXPECT_EQ(first->dueDateMs, 1'234);
    EXPECT_EQ(first->assigneeType, "speaker");
    EXPECT_EQ(first->personId, "person-1");
    EXPECT_EQ(first->owedToPersonId, "person-2");
    EXPECT_EQ(first->displayOrder, 0);
    EXPECT_EQ(first->version, 1);
    EXPECT_EQ(first->createdAt, first->updatedAt);
    EXPECT_FALSE(first->summaryId);
    ASSERT_TRUE(first->userModifiedAtMs);
    EXPECT_LE(*first->userModifiedAtMs, first->createdAt);
    EXPECT_TRUE(std::none_of(first->id.begin(), first->id.end(),
                             [](unsigned char c) { return std::isupper(c); }));
    EXPECT_EQ(outboxOperations(store, first->id), std::vector<std::string>{"insert"});

    // Orders 0 and 4 are live, 9 is deleted: the next is 5.
    store.actionItem(meeting, [](ActionItem& i) { i.displayOrder = 4; });
    store.actionItem(meeting, [](ActionItem& i) {
        i.displayOrder = 9;
        i.deletedAt = 3;
    });
    const auto second = store.actionItems.createManual(draft, notices.notifier());
    EXPECT_EQ(second->displayOrder, 5);
    draft.transcriptionId.reset();
    EXPECT_EQ(store.actionItems.createManual(draft, notices.notifier())->displayOrder, 0);
    EXPECT_EQ(notices.counts(), (std::vector<std::int64_t>{2, 4, 5}));
    EXPECT_EQ(notices.counts().back(), openCount());
}

TEST_F(ActionItemWritesTest, ARefusedOutboxLeavesEveryWriteUndoneAndUntold) {
    const auto live = store.actionItem(meeting);
    const auto trashed = store.actionItem(meeting, [](ActionItem& i) {
        i.deletedAt = 10;
        i.deletedSource = "user";
    });
    const auto liveBefore = storedItem(store, live);
    const auto trashedBefore = storedItem(store, trashed);
    Testing::refuseOutbox(store);
    const auto& notifier = notices.notifier();
    ManualActionItemDraft draft;
    draft.description = "new";
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"delete", [&] { store.actionItems.softDelete(live, notifier); }},
        {"delete all", [&] { store.actionItems.softDeleteAll(meeting, notifier); }},
        {"restore", [&] { store.actionItems.restore(trashed, notifier); }},
        {"restore all", [&] { store.actionItems.restoreAllUserDeletedBlocking(notifier); }},
        {"create", [&] { store.actionItems.createManual(draft, notifier); }},
        {"complete", [&] { store.actionItems.setCompleted(live, 5, notifier); }},
        {"rename", [&] { store.actionItems.rename(live, "other", notifier); }},
        {"extract",
         [&] {
             store.actionItems.insertExtracted("s", meeting, SummaryActionItem{"x"}, std::nullopt,
                                               0, std::nullopt, notifier);
         }},
    };
    for (const auto& [name, write] : writes) {
        EXPECT_THROW(write(), TembraDatabaseError) << name;
        EXPECT_EQ(storedItem(store, live).version, liveBefore.version) << name;
        EXPECT_EQ(storedItem(store, trashed).deletedAt, trashedBefore.deletedAt) << name;
        EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items"), 2) << name;
    }
    EXPECT_TRUE(notices.counts().empty());
}

}  // namespace action_item_writes_test
}  // namespace TembraCore
