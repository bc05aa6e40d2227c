#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncEngineSupport.h"

namespace TembraCore {
namespace sync_seeder_test {

using Testing::SyncEngineDevice;

class SyncSeederTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    std::shared_ptr<InMemoryCloudServer> server = std::make_shared<InMemoryCloudServer>();
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    SyncEngineDevice device{server, "device-A", clock};

    std::int64_t seed(SyncSeeder& seeder, std::set<std::string> names,
                      const std::string& lineage = "lineage-1") {
        return Async::blockOn([&] { return seeder.seed(names, lineage); });
    }

    void emptyOutbox() {
        std::vector<std::int64_t> ids;
        for (const auto& entry : device.queue->pending(100'000))
            ids.push_back(*entry.id);
        device.queue->deleteDrained(ids);
    }

    // "table/operation/row id" of every pending outbox row, sorted.
    std::vector<std::string> outbox() {
        std::vector<std::string> rows;
        for (const auto& entry : device.queue->pending(100'000))
            rows.push_back(entry.tableName + "/" + entry.operation + "/" + entry.rowId);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    ActionItem item(const std::string& description) {
        ActionItem row;
        row.description = description;
        return device.repositories.actionItems->insert(row);
    }
};

TEST_F(SyncSeederTest, QueuesWhatTheZoneLacksWhatIsPendingAndEveryLiveAttachmentFile) {
    const auto held = item("held by the zone");
    const auto heldPending = item("held, edited since");
    const auto lacking = item("not in the zone");
    const auto tombstone = item("deleted here");
    device.repositories.actionItems->softDelete(tombstone.id);
    const auto notebook = device.repositories.notebooks->ensureDefaultNotebook("Notes", "graphite");
    const auto note = device.repositories.notes->createNote(notebook, std::string("n"), "body");
    const auto live = device.attach(note.id, "live bytes");
    const auto noFile = device.attach(note.id, "missing");
    std::filesystem::remove(device.attachmentsDirectory / noFile.relativePath);
    const auto deletedAttachment = device.attach(note.id, "deleted");
    device.repositories.noteAttachments->softDelete(deletedAttachment.id);
    device.registry.binding("note_attachments")
        ->applyRemote(Testing::withEnvelope(
            NoteAttachment::make(note.id, "x.txt", "text/plain", "../escape.txt", 3), "att-escape",
            1, 1, "device-B"));
    emptyOutbox();
    auto edited = *device.repositories.actionItems->fetch(heldPending.id);
    edited.description = "edited";
    device.repositories.actionItems->insert(edited);

    const std::set<std::string> zone = {
        held.id, heldPending.id, tombstone.id,         note.id,     notebook,
        live.id, noFile.id,      deletedAttachment.id, "att-escape"};
    const auto total = seed(*device.seeder, zone);

    const std::vector<std::string> expected = [&] {
        std::vector<std::string> rows = {"action_items/update/" + heldPending.id,
                                         "action_items/update/" + lacking.id,
                                         "note_attachments/asset_upload/" + live.id};
        std::sort(rows.begin(), rows.end());
        return rows;
    }();
    EXPECT_EQ(outbox(), expected);
    EXPECT_EQ(total, 3);
    const auto state = device.zoneState->state(Testing::syncTestZone);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->zoneLineage, "lineage-1");
    EXPECT_EQ(state->seededAtMs, device.nowMs.load());
    const auto text = logs.text();
    EXPECT_NE(text.find("seed complete: 3 sync_queue rows across 20 tables (zone held 9 records)"),
              std::string::npos);
    EXPECT_NE(text.find("seed skipped attachment att-escape"), std::string::npos);

    // An empty zone takes every row, tombstones as soft deletes; a repeat replaces, never adds.
    emptyOutbox();
    const auto everything = seed(*device.seeder, {});
    EXPECT_EQ(static_cast<std::size_t>(everything), outbox().size());
    EXPECT_NE(
        std::find(outbox().begin(), outbox().end(), "action_items/soft_delete/" + tombstone.id),
        outbox().end());
    EXPECT_EQ(seed(*device.seeder, {}), everything);
    EXPECT_EQ(static_cast<std::size_t>(everything), outbox().size());
}

TEST_F(SyncSeederTest, ReadsATableInPagesOfFiveHundred) {
    struct Case {
        int rows;
        int expectedCalls;
    };
    for (const auto& [rows, expectedCalls] : {Case{499, 1}, Case{500, 2}}) {
        SyncEngineDevice fresh{server, "device-" + std::to_string(rows), clock};
        for (int i = 0; i < rows; ++i)
            fresh.registry.binding("action_items")
                ->applyRemote(Testing::withEnvelope(ActionItem{}, "id-" + std::to_string(1000 + i),
                                                    1, 1, "device-B"));
        auto counted = *fresh.registry.binding("action_items");
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto enumerate = counted.enumerateAll;
        counted.enumerateAll = [calls, enumerate](const std::optional<std::string>& after,
                                                  std::int64_t limit) {
            ++*calls;
            EXPECT_EQ(limit, SyncSeeder::pageSize);
            return enumerate(after, limit);
        };
        SyncSeeder seeder(SyncTableRegistry(Testing::syncTestZone, {counted}), fresh.queue,
                          fresh.zoneState, fresh.repositories.noteAttachments,
                          fresh.attachmentsDirectory, [] { return std::int64_t{5}; });
        EXPECT_EQ(Async::blockOn([&] { return seeder.seed({}, "l"); }), rows);
        EXPECT_EQ(calls->load(), expectedCalls) << rows;
    }
}

TEST_F(SyncSeederTest, AFailedStampKeepsTheQueuedRowsAndTheOldState) {
    const auto lacking = item("not in the zone");
    emptyOutbox();
    device.database.pool->write([](SQLite::Connection& db) {
        db.execute(
            "CREATE TRIGGER refuse_seed BEFORE INSERT ON sync_zone_state "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });

    EXPECT_ANY_THROW(seed(*device.seeder, {}));

    EXPECT_EQ(outbox(), std::vector<std::string>{"action_items/update/" + lacking.id});
    EXPECT_FALSE(device.zoneState->state(Testing::syncTestZone));
    EXPECT_EQ(logs.text().find("seed complete"), std::string::npos);
}

}  // namespace sync_seeder_test
}  // namespace TembraCore
