#include <gtest/gtest.h>

#include <algorithm>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_trash_test {

using Testing::outboxOperations;
using Testing::storedItem;

class ActionItemTrashTest : public ::testing::Test {
  protected:
    std::string trashed(const std::optional<std::string>& meeting, std::int64_t deletedAt,
                        std::optional<std::string> source) {
        return store.actionItem(meeting.value_or(""), [&](ActionItem& i) {
            i.transcriptionId = meeting;
            i.deletedAt = deletedAt;
            i.deletedSource = std::move(source);
        });
    }

    std::string meetingDeletedAt(std::int64_t at, const std::string& title = "") {
        const auto id = store.recording([&](Transcription& t) {
            if (!title.empty())
                t.eventSnapshotTitle = title;
        });
        store.set("transcriptions", "deleted_at = ?", id, {at});
        return id;
    }

    // Inserts many trashed rows in one transaction, as a long-used account holds them.
    std::vector<std::string> bulkTrashed(int count, std::int64_t deletedAt, const char* source) {
        std::vector<std::string> ids;
        store.database.pool->write([&](SQLite::Connection& db) {
            for (int i = 0; i < count; ++i) {
                ActionItem item(std::string("bulk"));
                item.id = UUIDv7::make().text();
                item.userSub = "user-sub";
                item.originDeviceId = "device-1";
                item.version = 1;
                item.deletedAt = deletedAt;
                item.deletedSource = source ? std::optional<std::string>(source) : std::nullopt;
                db.insert("action_items", item.columnValues());
                ids.push_back(item.id);
            }
        });
        return ids;
    }

    Testing::RecordingStore store;
    Testing::PostedNotices notices;
    std::string liveMeeting =
        store.recording([](Transcription& t) { t.eventSnapshotTitle = "Sync"; });
};

TEST_F(ActionItemTrashTest, ProvenanceCountsRestoreAndExpiryFollowTheSourceTable) {
    struct Case {
        const char* name;
        std::string id;
        bool shown;
        TrashRowProvenance provenance;
        bool userDeleted;
    };
    const auto goneTogether = meetingDeletedAt(500, "Retro");
    const auto goneEarlier = meetingDeletedAt(400);
    const std::vector<Case> cases = {
        {"user", trashed(liveMeeting, 100, "user"), true, TrashRowProvenance::userDeleted, true},
        {"meeting delete", trashed(goneTogether, 500, "meeting_delete"), true,
         TrashRowProvenance::meetingRemoved, false},
        {"retention", trashed(goneTogether, 500, "retention"), true,
         TrashRowProvenance::meetingRemoved, false},
        {"regeneration", trashed(liveMeeting, 600, "regeneration"), false,
         TrashRowProvenance::machineReplaced, false},
        {"no source, live meeting", trashed(liveMeeting, 110, std::nullopt), true,
         TrashRowProvenance::userDeleted, true},
        {"no source, no meeting", trashed(std::nullopt, 120, std::nullopt), true,
         TrashRowProvenance::userDeleted, true},
        {"no source, missing meeting", trashed(std::string("gone-row"), 125, std::nullopt), true,
         TrashRowProvenance::userDeleted, true},
        {"no source, same instant", trashed(goneTogether, 500, std::nullopt), true,
         TrashRowProvenance::meetingRemoved, false},
        {"no source, other instant", trashed(goneEarlier, 130, std::nullopt), true,
         TrashRowProvenance::userDeleted, true},
        {"unknown source", trashed(liveMeeting, 140, "bulk_tool"), true,
         TrashRowProvenance::userDeleted, false},
    };
    store.actionItem(liveMeeting);  // live: never in the trash
    const auto page =
        Async::blockOn([&] { return store.actionItems.trashedItemsPageAsync(std::nullopt, 50); });
    const auto expired =
        Async::blockOn([&] { return store.actionItems.expiredUserDeletedIds(10'000, 500); });
    std::int64_t shown = 0;
    std::int64_t userDeleted = 0;
    for (const auto& c : cases) {
        const auto row = std::find_if(page.items.begin(), page.items.end(),
                                      [&](const TrashedItem& t) { return t.item.id == c.id; });
        EXPECT_EQ(row != page.items.end(), c.shown) << c.name;
        if (row != page.items.end())
            EXPECT_EQ(row->provenance, c.provenance) << c.name;
        EXPECT_EQ(std::count(expired.begin(), expired.end(), c.id), c.userDeleted ? 1 : 0)
            << c.name;
        shown += c.shown;
        userDeleted += c.userDeleted;
    }
    EXPECT_EQ(page.totalCount, shown);
    EXPECT_EQ(page.userDeletedCount, userDeleted);
    const auto retro = std::find_if(page.items.begin(), page.items.end(),
                                    [&](const TrashedItem& t) { return t.item.id == cases[1].id; });
    EXPECT_EQ(retro->meetingTitle, "Retro");  // a deleted meeting still names its items

    store.clearOutbox();
    const auto restored =
        Async::blockOn([&] { return store.actionItems.restoreAllUserDeleted(notices.notifier()); });
    EXPECT_EQ(restored, userDeleted);
    for (const auto& c : cases) {
        const auto after = storedItem(store, c.id);
        EXPECT_EQ(!after.deletedAt, c.userDeleted) << c.name;
        EXPECT_EQ(outboxOperations(store, c.id),
                  c.userDeleted ? std::vector<std::string>{"update"} : std::vector<std::string>{})
            << c.name;
        if (c.userDeleted)
            EXPECT_FALSE(after.deletedSource) << c.name;
    }
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{userDeleted + 1});
    EXPECT_EQ(store.actionItems.restoreAllUserDeletedBlocking(notices.notifier()), 0);
    EXPECT_EQ(notices.counts().size(), 1u);
}

TEST_F(ActionItemTrashTest, PagesWalkRowsDeletedInOneMillisecondWithoutRepeatsOrGaps) {
    EXPECT_EQ(store.actionItems.trashedItemsPage(std::nullopt, 10).totalCount, 0);
    EXPECT_FALSE(store.actionItems.trashedItemsPage(std::nullopt, 10).hasMore);
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (int i = 0; i < 6; ++i)
        expected.emplace_back(700, trashed(liveMeeting, 700, "user"));
    expected.emplace_back(800, trashed(liveMeeting, 800, "user"));
    expected.emplace_back(650, trashed(liveMeeting, 650, "user"));
    trashed(liveMeeting, 900, "regeneration");
    std::sort(expected.rbegin(), expected.rend());

    for (const std::int64_t size : {1, 2, 4, 8}) {
        std::vector<std::pair<std::int64_t, std::string>> seen;
        std::optional<TrashCursor> cursor;
        for (int guard = 0; guard < 20; ++guard) {
            const auto page = store.actionItems.trashedItemsPage(cursor, size);
            for (const auto& row : page.items)
                seen.emplace_back(*row.item.deletedAt, row.item.id);
            EXPECT_EQ(page.hasMore, page.nextCursor.has_value()) << size;
            EXPECT_EQ(page.totalCount, 8);
            if (!page.hasMore)
                break;
            EXPECT_EQ(page.nextCursor->id, page.items.back().item.id);
            cursor = page.nextCursor;
        }
        EXPECT_EQ(seen, expected) << "page size " << size;
    }
    const auto zero = store.actionItems.trashedItemsPage(std::nullopt, 0);
    EXPECT_TRUE(zero.items.empty());
    EXPECT_TRUE(zero.hasMore);
    EXPECT_FALSE(zero.nextCursor);
    EXPECT_THROW(store.actionItems.trashedItemsPage(std::nullopt, -1), TembraDatabaseError);
}

TEST_F(ActionItemTrashTest, ExpiredIdsAreOldestFirstStrictlyBeforeTheCutAndBounded) {
    const auto first = trashed(liveMeeting, 100, "user");
    const auto second = trashed(liveMeeting, 200, "user");
    trashed(liveMeeting, 300, "user");
    trashed(liveMeeting, 50, "meeting_delete");
    trashed(liveMeeting, 60, "regeneration");
    auto expired = [&](std::int64_t before, std::int64_t limit) {
        return Async::blockOn(
            [&] { return store.actionItems.expiredUserDeletedIds(before, limit); });
    };
    EXPECT_EQ(expired(300, 10), (std::vector<std::string>{first, second}));
    EXPECT_EQ(expired(1'000, 1), std::vector<std::string>{first});
    EXPECT_TRUE(expired(100, 10).empty());
}

TEST_F(ActionItemTrashTest, RestoreAllAndPurgeHandleATrashLargerThanOneStatementsBindings) {
    const auto users = bulkTrashed(1'300, 1'000, "user");
    bulkTrashed(40, 1'000, "meeting_delete");
    EXPECT_EQ(store.actionItems.restoreAllUserDeletedBlocking(notices.notifier()), 1'300);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items WHERE deleted_at IS NULL"), 1'300);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'update'"), 1'300);
    EXPECT_EQ(notices.counts(), std::vector<std::int64_t>{1'300});

    const auto removed = store.actionItems.purgeTrash();
    EXPECT_EQ(removed.size(), 40u);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM action_items"), 1'300);
    EXPECT_EQ(store.actionItems.softDeleteAll("", notices.notifier()), 0);
}

TEST_F(ActionItemTrashTest, SourceMeetingFactsNameLiveMeetingsAndTheOtherAttendees) {
    const auto fallback = store.recording([](Transcription& t) { t.startedAtMs = 1'234; });
    const auto titled = store.recording([](Transcription& t) {
        t.eventSnapshotTitle = "Planning";
        t.eventSnapshotStartMs = 5'000;
        t.startedAtMs = 6'000;
        t.sourceSub = "calendar-account";
    });
    const auto deleted = meetingDeletedAt(10);
    const auto me = store.person("Me", "me@example.com");
    const auto ana = store.person("Ana", "ana@example.com");
    store.participation(me, [&](PersonParticipation& p) {
        p.transcriptionId = titled;
        p.isSelf = true;
    });
    store.participation(ana, [&](PersonParticipation& p) { p.transcriptionId = titled; });

    EXPECT_TRUE(Async::blockOn([&] { return store.actionItems.sourceMeetingFacts({}); }).empty());
    const auto facts = Async::blockOn([&] {
        return store.actionItems.sourceMeetingFacts({fallback, titled, deleted, "unknown"});
    });
    EXPECT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts.at(fallback),
              (ActionSourceMeetingFacts{std::nullopt, 1'234, std::nullopt, {}}));
    EXPECT_EQ(facts.at(titled),
              (ActionSourceMeetingFacts{"Planning", 5'000, "calendar-account", {"Ana"}}));
}

}  // namespace action_item_trash_test
}  // namespace TembraCore
