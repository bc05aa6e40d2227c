#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Retention/TranscriptRetentionJob.h"
#include "TembraCore/Retention/TrashRetentionJob.h"
#include "TembraCore/tests/Retention/RetentionStack.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;
namespace fs = std::filesystem;

namespace trash_retention_job_test {

using Result = TrashRetentionJob::Result;

struct TrashPass : RetentionStack {
    // 30 days (the default window) before `nowMs`.
    static constexpr std::int64_t cutoffMs = 1'697'408'000'000;

    std::shared_ptr<TrashRetentionJob> job() {
        return std::make_shared<TrashRetentionJob>(settings, actionItems, notes, attachments,
                                                   transcriptions);
    }

    Result run() {
        auto pass = job();
        return Async::blockOn([&] { return pass->run(nowMs); });
    }

    std::int64_t countOf(const std::string& table) {
        return account.count("SELECT COUNT(*) FROM " + table);
    }
};

}  // namespace trash_retention_job_test

using TrashResult = trash_retention_job_test::Result;

using trash_retention_job_test::TrashPass;

TEST(TrashRetentionJob, PurgesWhatTheUserDeletedStrictlyBeforeTheCutoff) {
    LogCapture log;
    TrashPass pass;
    const auto oldRecording = pass.recording(1);
    pass.segment(oldRecording, "bye");
    const auto withMeeting = pass.actionItem(oldRecording);
    pass.trash("action_items", withMeeting, TrashPass::cutoffMs - 1, "meeting_delete");
    pass.trash("transcriptions", oldRecording, TrashPass::cutoffMs - 1);
    const auto onCutoff = pass.recording(1);
    pass.trash("transcriptions", onCutoff, TrashPass::cutoffMs);

    const auto item = pass.actionItem(std::nullopt);
    pass.trash("action_items", item, TrashPass::cutoffMs - 1);
    const auto sourceless = pass.actionItem(std::nullopt);
    pass.trash("action_items", sourceless, TrashPass::cutoffMs - 2, std::nullopt);
    const auto regenerated = pass.actionItem(std::nullopt);
    pass.trash("action_items", regenerated, TrashPass::cutoffMs - 2, "regeneration");

    const auto note = pass.note("old");
    pass.trash("notes", note, TrashPass::cutoffMs - 1);
    const auto recentNote = pass.note("recent");
    pass.trash("notes", recentNote, TrashPass::cutoffMs);

    EXPECT_EQ(pass.run(), (TrashResult{2, 0, 1, 0, 1, 0}));
    EXPECT_FALSE(pass.exists("transcriptions", oldRecording));
    EXPECT_FALSE(pass.exists("action_items", withMeeting));
    EXPECT_FALSE(pass.exists("action_items", item));
    EXPECT_FALSE(pass.exists("action_items", sourceless));
    EXPECT_TRUE(pass.exists("action_items", regenerated));
    EXPECT_TRUE(pass.exists("transcriptions", onCutoff));
    EXPECT_FALSE(pass.exists("notes", note));
    EXPECT_TRUE(pass.exists("notes", recentNote));
    EXPECT_NE(log.text().find("[info] [consent] trash retention pass: purged 2, failed 0, notes "
                              "purged 1, notes failed 0, recordings purged 1, recordings failed 0 "
                              "(days=30)\n"),
              std::string::npos);

    EXPECT_EQ(pass.run(), TrashResult::zero);
    EXPECT_NE(log.text().find("[debug] [consent] trash retention pass: 0 user-deleted rows past "
                              "window (days=30)\n"),
              std::string::npos);
}

TEST(TrashRetentionJob, ARecordingRetiredByRetentionIsNeverTaken) {
    TrashPass pass;
    pass.settings.setRetentionDays(1);
    const auto recording = pass.recording(1);
    auto retention = std::make_shared<TranscriptRetentionJob>(pass.settings, pass.transcriptions);
    Async::blockOn([&] { return retention->run(TrashPass::nowMs); });
    pass.account.execute("UPDATE transcriptions SET deleted_at = 1");  // however old
    EXPECT_EQ(pass.run(), TrashResult::zero);
    EXPECT_TRUE(pass.exists("transcriptions", recording));
}

TEST(TrashRetentionJob, DrainsABacklogFiveHundredAtATimeOldestFirst) {
    TrashPass pass;
    std::vector<std::string> ids;
    for (int i = 0; i < 501; ++i)
        ids.push_back(pass.note("n" + std::to_string(i)));
    // Deleted in reverse creation order, three at the oldest instant (ties broken by id).
    for (int i = 0; i < 501; ++i)
        pass.trash("notes", ids[i], 1000 + (i < 2 ? 0 : 500 - i));
    const auto youngest = ids[2];
    EXPECT_EQ(pass.run(), (TrashResult{0, 0, 500, 0, 0, 0}));
    ASSERT_EQ(pass.countOf("notes"), 1);
    EXPECT_TRUE(pass.exists("notes", youngest));
    EXPECT_EQ(pass.run(), (TrashResult{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(pass.countOf("notes"), 0);
}

TEST(TrashRetentionJob, AnItemRestoredBetweenSelectionAndPurgeCountsAsFailed) {
    LogCapture log;
    TrashPass pass;
    const auto first = pass.actionItem(std::nullopt);
    const auto second = pass.actionItem(std::nullopt);
    pass.trash("action_items", first, 10);
    pass.trash("action_items", second, 20);
    // Purging the first restores the second, after both were selected.
    pass.account.execute(
        "CREATE TRIGGER restore_second AFTER DELETE ON action_items WHEN old.id "
        "= '" +
        first +
        "' BEGIN UPDATE action_items SET deleted_at = NULL, "
        "deleted_source = NULL WHERE id = '" +
        second + "'; END");
    EXPECT_EQ(pass.run(), (TrashResult{1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(pass.live("action_items", second));
    EXPECT_NE(log.text().find("trash retention pass: purged 1, failed 1, notes purged 0, notes "
                              "failed 0, recordings purged 0, recordings failed 0 (days=30)"),
              std::string::npos);
}

TEST(TrashRetentionJob, FailedPurgesAreCountedAndAttachmentFilesStayInsideTheFolder) {
    LogCapture log;
    TrashPass pass;
    fs::create_directories(pass.attachments);
    const auto outside = pass.attachments.parent_path() / "outside.txt";
    std::ofstream(outside) << "keep me";
    std::ofstream(pass.attachments / "inside.png") << "bytes";

    const auto note = pass.note("with files");
    for (const auto* path : {"inside.png", "../outside.txt"}) {
        auto record = NoteAttachment::make(note, path, "image/png", path, 5);
        record.id = std::string("attachment-") + path;
        record.version = 1;
        pass.account.pool->write(
            [&](SQLite::Connection& db) { db.insert("note_attachments", record.columnValues()); });
    }
    pass.trash("notes", note, 5);
    const auto stuck = pass.recording(1);
    pass.trash("transcriptions", stuck, 5);
    pass.failChangesOf("transcriptions", "DELETE", "1");

    EXPECT_EQ(pass.run(), (TrashResult{0, 0, 1, 0, 0, 1}));
    EXPECT_FALSE(pass.exists("notes", note));
    EXPECT_FALSE(fs::exists(pass.attachments / "inside.png"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(pass.exists("transcriptions", stuck));
    const auto text = log.text();
    EXPECT_NE(text.find("notes purge skipped an out-of-root attachment path"), std::string::npos);
    EXPECT_NE(text.find("notes purged 1, notes failed 0, recordings purged 0, recordings failed 1"),
              std::string::npos);
}

TEST(TrashRetentionJob, SkipsThePassWhenOffOrUnreadable) {
    for (const bool unreadable : {false, true}) {
        LogCapture log;
        TrashPass pass;
        const auto note = pass.note("n");
        pass.trash("notes", note, 1);
        if (unreadable)
            pass.account.execute("DROP TABLE account_state");
        else
            pass.settings.setTrashRetentionDays(0);
        EXPECT_EQ(pass.run(), TrashResult::zero);
        EXPECT_TRUE(pass.exists("notes", note));
        EXPECT_NE(
            log.text().find(unreadable ? "[warn] [consent] trash retention pass skipped — window "
                                         "unreadable"
                                       : "[debug] [consent] trash retention pass: window off, "
                                         "no-op"),
            std::string::npos);
    }
}
