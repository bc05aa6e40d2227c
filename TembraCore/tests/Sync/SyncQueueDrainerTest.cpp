#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Sync/SyncEngineSupport.h"

namespace TembraCore {
namespace sync_queue_drainer_test {

using Testing::SyncEngineDevice;

InMemoryCloudLimits smallRecords() {
    InMemoryCloudLimits limits;
    limits.maxRecordBytes = 4000;
    return limits;
}

class SyncQueueDrainerTest : public ::testing::Test {
  protected:
    Testing::LogCapture logs;
    std::shared_ptr<InMemoryCloudServer> server =
        std::make_shared<InMemoryCloudServer>(smallRecords());
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    SyncEngineDevice device{server, "device-A", clock};

    SyncDrainOutcome drain() {
        return Async::blockOn([this] { return device.drainer->drain(); });
    }

    ActionItem item(const std::string& description) {
        ActionItem row;
        row.description = description;
        return device.repositories.actionItems->insert(row);
    }

    std::optional<SyncQueueEntry> entryFor(const std::string& rowId) {
        for (const auto& entry : device.queue->pending(10'000))
            if (entry.rowId == rowId)
                return entry;
        for (const auto& entry : device.queue->deadLetters(10'000))
            if (entry.rowId == rowId)
                return entry;
        return std::nullopt;
    }
};

TEST_F(SyncQueueDrainerTest, AnOversizedRowHalvesTheBatchDownToOneAndSpendsOnlyItsAttempt) {
    const auto oversized = item(std::string(5000, 'x'));
    for (int i = 0; i < 249; ++i)
        item("item " + std::to_string(i));

    const auto outcome = drain();

    EXPECT_EQ(outcome.evicted, 0);
    EXPECT_EQ(outcome.stoppedBy, SyncError::limitExceeded());
    const auto text = logs.text();
    for (const char* size : {"100", "50", "25", "12", "6", "3", "1"})
        EXPECT_NE(text.find(std::string("limitExceeded → re-chunk to ") + size + "\n"),
                  std::string::npos)
            << size;
    EXPECT_NE(text.find("action_items row exceeds the per-record limit alone; attempt recorded"),
              std::string::npos);
    const auto entry = entryFor(oversized.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attempts, 1);
    EXPECT_EQ(entry->lastError, "limitExceeded at batch size 1");
    EXPECT_EQ(device.queue->pendingCount(), 250);
    EXPECT_EQ(device.counting->requests().size(), 8u);  // 200, 100, 50, 25, 12, 6, 3, 1
}

TEST_F(SyncQueueDrainerTest, APayloadThatIsNotJsonSpendsAttemptsUntilDeadLettered) {
    device.queue->enqueueSeedRows({{"notes", "poison", MutationOp::update, "not json {"}});
    const auto good = item("fine");

    for (int pass = 1; pass <= SyncQueueRepository::maxAttempts; ++pass) {
        const auto outcome = drain();
        ASSERT_TRUE(outcome.stoppedBy) << pass;
        EXPECT_EQ(outcome.stoppedBy->kind(), SyncError::Kind::permanent);
        EXPECT_EQ(entryFor("poison")->attempts, pass);
    }
    EXPECT_FALSE(entryFor(good.id));  // the other table went up on the first pass
    EXPECT_EQ(device.queue->deadLetterCount(), 1);
    EXPECT_EQ(device.queue->pendingCount(), 0);
    EXPECT_EQ(drain(), (SyncDrainOutcome{0, std::nullopt}));
}

TEST_F(SyncQueueDrainerTest, AConflictInsideAChunkSendsEveryOtherRowOnceAndCountsTheResolvedRow) {
    std::vector<ActionItem> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(item("item " + std::to_string(i)));
    // Another device holds a newer copy of the fourth row.
    auto newer = rows[3];
    newer.description = "edited elsewhere";
    Testing::placeInZone(server, {Testing::cloudRecordOf(Testing::withEnvelope(
                                     newer, newer.id, 7, rows[3].updatedAt + 1000, "device-B"))});

    const auto outcome = drain();

    EXPECT_EQ(outcome, (SyncDrainOutcome{6, std::nullopt}));
    std::vector<std::string> all, others;
    for (const auto& row : rows) {
        all.push_back(row.id);
        if (row.id != rows[3].id)
            others.push_back(row.id);
    }
    const auto requests = device.counting->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], all);
    EXPECT_EQ(requests[1], others);
    EXPECT_EQ(device.repositories.actionItems->fetch(rows[3].id)->description, "edited elsewhere");
    EXPECT_EQ(device.queue->pendingCount(), 0);
    // Log lines carry ids redacted.
    EXPECT_NE(logs.text().find("serverRecordChanged → resolved + re-enqueued id=<uuid>"),
              std::string::npos);
}

TEST_F(SyncQueueDrainerTest, ATransportStopLeavesEveryRowAndItsAttemptsAlone) {
    item("one");
    item("two");
    device.cloud->injectFault(InMemoryCloudKitDatabase::Operation::modifyRecords,
                              SyncError::retryable(RetryableReason::networkFailure));

    const auto outcome = drain();

    EXPECT_EQ(outcome,
              (SyncDrainOutcome{0, SyncError::retryable(RetryableReason::networkFailure)}));
    for (const auto& entry : device.queue->pending(10))
        EXPECT_EQ(entry.attempts, 0);
    EXPECT_NE(logs.text().find("drain stopped: transport networkFailure on action_items; 0 "
                               "evicted, 2 rows left pending, attempts unchanged"),
              std::string::npos);
}

TEST_F(SyncQueueDrainerTest, OnlyAPlainFileInsideTheFolderIsUploaded) {
    const auto notebook = device.repositories.notebooks->ensureDefaultNotebook("Notes", "graphite");
    const auto note = device.repositories.notes->createNote(notebook, std::string("n"), "body");
    const auto good = device.attach(note.id, "hello");
    const auto deleted = device.attach(note.id, "gone");
    device.repositories.noteAttachments->softDelete(deleted.id);
    const auto missing = device.attach(note.id, "missing");
    std::filesystem::remove(device.attachmentsDirectory / missing.relativePath);

    // Rows as another device could sync them, each pointing somewhere else on this computer.
    const auto outside = device.database.folder.path() / "secret.txt";
    std::ofstream(outside) << "private";
    std::filesystem::create_symlink(outside, device.attachmentsDirectory / "link.txt");
    struct Hostile {
        std::string id;
        std::string relativePath;
        std::string line;
    };
    const std::string notPlain = " is not a plain file name in the attachments folder; evicting";
    const std::vector<Hostile> hostile = {
        {"att-parent", "../secret.txt", "relative_path of att-parent" + notPlain},
        {"att-absolute", outside.string(), "relative_path of att-absolute" + notPlain},
        {"att-nested", "sub/../../secret.txt", "relative_path of att-nested" + notPlain},
        {"att-link", "link.txt",
         "asset_upload file at relative_path for att-link is not a regular file; evicting"}};
    for (const auto& row : hostile) {
        device.registry.binding("note_attachments")
            ->applyRemote(Testing::withEnvelope(
                NoteAttachment::make(note.id, "x.txt", "text/plain", row.relativePath, 7), row.id,
                1, 1, "device-B"));
        device.queue->enqueueSeedRows({{"note_attachments", row.id, MutationOp::assetUpload, {}}});
    }

    const auto outcome = drain();

    EXPECT_FALSE(outcome.stoppedBy);
    EXPECT_EQ(device.counting->assetUploads(), std::vector<std::string>{good.id});
    EXPECT_EQ(device.queue->pendingCount(), 0);
    const auto stored = Async::blockOn(
        [&] { return device.cloud->fetchAttachmentAsset(good.id, Testing::syncTestZone); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "hello");
    const auto text = logs.text();
    // Log lines carry ids redacted.
    EXPECT_NE(text.find("asset_upload for missing/deleted attachment <uuid>; evicting"),
              std::string::npos);
    EXPECT_NE(text.find("asset_upload file absent at relative_path for <uuid>; evicting"),
              std::string::npos);
    for (const auto& row : hostile)
        EXPECT_NE(text.find(row.line), std::string::npos) << row.relativePath;
}

TEST_F(SyncQueueDrainerTest, AFailedUploadAfterEvictionsCountsThemAndSpendsOnlyItsAttempt) {
    const auto notebook = device.repositories.notebooks->ensureDefaultNotebook("Notes", "graphite");
    const auto note = device.repositories.notes->createNote(notebook, std::string("n"), "body");
    device.queue->deleteDrained([&] {
        std::vector<std::int64_t> ids;
        for (const auto& entry : device.queue->pending(100))
            ids.push_back(*entry.id);
        return ids;
    }());
    device.queue->enqueueSeedRows({{"note_attachments", "nobody-1", MutationOp::assetUpload, {}},
                                   {"note_attachments", "nobody-2", MutationOp::assetUpload, {}}});
    const auto kept = device.attach(note.id, "bytes");
    device.queue->deleteDrained([&] {
        std::vector<std::int64_t> ids;
        for (const auto& entry : device.queue->pending(100))
            if (entry.operation != "asset_upload")
                ids.push_back(*entry.id);
        return ids;
    }());
    device.cloud->injectFault(InMemoryCloudKitDatabase::Operation::saveAttachmentAsset,
                              SyncError::permanent("refused"));

    const auto outcome = drain();

    EXPECT_EQ(outcome, (SyncDrainOutcome{2, SyncError::permanent("refused")}));
    EXPECT_EQ(entryFor(kept.id)->attempts, 1);
    EXPECT_NE(logs.text().find(
                  "asset upload failed: permanent:refused; attempt recorded, 2 uploaded this pass"),
              std::string::npos);
}

}  // namespace sync_queue_drainer_test
}  // namespace TembraCore
