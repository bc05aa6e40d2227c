#include <gtest/gtest.h>

#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"

namespace TembraCore {
namespace action_item_reconcile_test {

using Testing::outboxOperations;
using Testing::storedItem;

class ActionItemReconcileTest : public ::testing::Test {
  protected:
    std::string item(std::optional<std::string> summary, std::optional<std::string> text,
                     bool edited = false, bool deleted = false) {
        return store.actionItem(meeting, [&](ActionItem& i) {
            i.summaryId = summary;
            i.description = text;
            if (edited)
                i.userModifiedAtMs = 1;
            if (deleted)
                i.deletedAt = 2;
        });
    }

    std::string rowsSnapshot() {
        std::string text;
        for (const auto& row : store.database.rows("SELECT * FROM action_items ORDER BY id"))
            for (const auto& value : row.values())
                text += std::visit(
                    [](const auto& v) -> std::string {
                        using V = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<V, std::string>)
                            return v + "|";
                        else if constexpr (std::is_same_v<V, std::int64_t>)
                            return std::to_string(v) + "|";
                        else
                            return "?|";
                    },
                    value);
        return text;
    }

    Testing::RecordingStore store;
    std::string meeting = store.recording();
    std::string oldSummary = store.summary(meeting, "completed");
    std::string newSummary = store.summary(meeting, "completed");
};

TEST_F(ActionItemReconcileTest, RetiresUntouchedRelinksEditedAndDropsRepeatsOfKeptItems) {
    struct Row {
        const char* name;
        std::string id;
        bool live;
        std::optional<std::string> summary;
        bool written;
    };
    const auto untouchedOld = item(oldSummary, "Book the room");
    const auto editedOld = item(oldSummary, "Send  the Résumé", true);
    const auto blankEditedOld = item(oldSummary, "   ", true);
    const auto nullEditedOld = item(oldSummary, std::nullopt, true);
    const auto deletedOld = item(oldSummary, "Gone already", false, true);
    const auto handMade = item(std::nullopt, "Call Bob");
    const auto repeatsEdited = item(newSummary, " send the resume\t");
    const auto repeatsEditedToo = item(newSummary, "SEND THE RESUME");
    const auto repeatsUntouched = item(newSummary, "Book the room");
    const auto withPeriod = item(newSummary, "Send the resume.");
    const auto repeatsHandMade = item(newSummary, "call  BOB");
    const auto twinA = item(newSummary, "Order pizza");
    const auto twinB = item(newSummary, "order pizza");
    const auto noText = item(newSummary, std::nullopt);
    const auto otherMeeting =
        store.actionItem(store.recording(), [&](ActionItem& i) { i.summaryId = oldSummary; });
    store.clearOutbox();
    std::map<std::string, ActionItem> before;
    for (const auto& row : store.database.rows("SELECT id FROM action_items"))
        before[row.text("id")] = storedItem(store, row.text("id"));

    const auto counts = store.actionItems.reconcileAfterRegeneration(meeting, newSummary);
    EXPECT_EQ(counts, (RegenerationReconcileCounts{3, 1, 3}));

    const std::vector<Row> rows = {
        {"untouched old", untouchedOld, false, oldSummary, true},
        {"edited old", editedOld, true, newSummary, true},
        {"blank edited old", blankEditedOld, true, newSummary, true},
        {"null edited old", nullEditedOld, true, newSummary, true},
        {"deleted old", deletedOld, false, oldSummary, false},
        {"hand-made", handMade, true, std::nullopt, false},
        {"repeats edited", repeatsEdited, false, newSummary, true},
        {"repeats edited too", repeatsEditedToo, false, newSummary, true},
        {"repeats untouched", repeatsUntouched, true, newSummary, false},
        {"with period", withPeriod, true, newSummary, false},
        {"repeats hand-made", repeatsHandMade, false, newSummary, true},
        {"twin a", twinA, true, newSummary, false},
        {"twin b", twinB, true, newSummary, false},
        {"no text", noText, true, newSummary, false},
        {"other meeting", otherMeeting, true, oldSummary, false},
    };
    std::optional<std::int64_t> nowMs;
    for (const auto& row : rows) {
        const auto after = storedItem(store, row.id);
        const auto& was = before.at(row.id);
        EXPECT_EQ(after.summaryId, row.summary) << row.name;
        if (!row.written) {
            EXPECT_EQ(after.version, was.version) << row.name;
            EXPECT_EQ(after.deletedAt, was.deletedAt) << row.name;
            EXPECT_TRUE(outboxOperations(store, row.id).empty()) << row.name;
            continue;
        }
        EXPECT_EQ(after.version, was.version + 1) << row.name;
        EXPECT_EQ(!after.deletedAt, row.live) << row.name;
        if (!nowMs)
            nowMs = after.updatedAt;
        EXPECT_EQ(after.updatedAt, *nowMs) << row.name;
        if (!row.live) {
            EXPECT_EQ(after.deletedAt, *nowMs) << row.name;
            EXPECT_EQ(after.deletedSource, "regeneration") << row.name;
        }
        EXPECT_EQ(outboxOperations(store, row.id),
                  std::vector<std::string>{row.live ? "update" : "soft_delete"})
            << row.name;
    }

    // A second run has no old items left; only hand-made repeats among the new ones would go.
    const auto again = store.actionItems.reconcileAfterRegeneration(meeting, newSummary);
    EXPECT_EQ(again, (RegenerationReconcileCounts{0, 0, 0}));
}

TEST_F(ActionItemReconcileTest, AnEmptyMeetingWritesNothingAndNoEngineQueuesNothing) {
    EXPECT_EQ(store.actionItems.reconcileAfterRegeneration(store.recording(), newSummary),
              RegenerationReconcileCounts{});
    const auto old = item(oldSummary, "Book the room");
    store.clearOutbox();
    SyncQueueGate::declare(SyncQueueGate::DrainAvailability::noEngine);
    EXPECT_EQ(store.actionItems.reconcileAfterRegeneration(meeting, newSummary).superseded, 1);
    EXPECT_TRUE(storedItem(store, old).deletedAt);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(ActionItemReconcileTest, AFailureMidWayLeavesEveryRowAsItWas) {
    item(oldSummary, "Book the room");
    item(oldSummary, "Send it", true);
    item(std::nullopt, "Call Bob");
    const auto last = item(newSummary, "call bob");
    store.clearOutbox();
    // The last write of the reconcile fails, after the others have been made.
    store.database.pool->write([&](SQLite::Connection& db) {
        db.execute("CREATE TRIGGER refuse_last BEFORE INSERT ON sync_queue WHEN NEW.row_id = '" +
                   last + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    const auto before = rowsSnapshot();
    EXPECT_THROW(store.actionItems.reconcileAfterRegeneration(meeting, newSummary),
                 TembraDatabaseError);
    EXPECT_EQ(rowsSnapshot(), before);
    EXPECT_EQ(store.count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace action_item_reconcile_test
}  // namespace TembraCore
