#include <gtest/gtest.h>

#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Retention/TranscriptRetentionJob.h"
#include "TembraCore/tests/Retention/RetentionStack.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace transcript_retention_job_test {

using Result = TranscriptRetentionJob::Result;

struct TranscriptPass : RetentionStack {
    // 30 days before `nowMs`.
    static constexpr std::int64_t cutoffMs = 1'697'408'000'000;

    Result run() {
        auto job = std::make_shared<TranscriptRetentionJob>(settings, transcriptions);
        return Async::blockOn([&] { return job->run(nowMs); });
    }

    std::string deletedSource(const std::string& id) {
        return account.rows("SELECT deleted_source FROM transcriptions WHERE id = ?", {id})
            .at(0)
            .optionalText("deleted_source")
            .value_or("<none>");
    }
};

}  // namespace transcript_retention_job_test

using TranscriptResult = transcript_retention_job_test::Result;

using transcript_retention_job_test::TranscriptPass;

TEST(TranscriptRetentionJob, RetiresWhatLiesStrictlyBeforeTheCutoff) {
    LogCapture log;
    TranscriptPass pass;
    pass.settings.setRetentionDays(30);
    const auto old = pass.recording(TranscriptPass::cutoffMs - 1);
    pass.segment(old, "one");
    pass.segment(old, "two");
    pass.summary(old);
    const auto item = pass.actionItem(old);
    const auto onCutoff = pass.recording(TranscriptPass::cutoffMs);
    const auto neverEnded = pass.recording(std::nullopt, TranscriptPass::cutoffMs - 1);
    const auto createdOnCutoff = pass.recording(std::nullopt, TranscriptPass::cutoffMs);

    EXPECT_EQ(pass.run(), (TranscriptResult{2, 2, 1, 1}));
    EXPECT_EQ(pass.deletedSource(old), "retention");
    EXPECT_EQ(pass.deletedSource(neverEnded), "retention");
    EXPECT_TRUE(pass.live("transcriptions", onCutoff));
    EXPECT_TRUE(pass.live("transcriptions", createdOnCutoff));
    EXPECT_FALSE(pass.live("action_items", item));
    EXPECT_EQ(pass.account.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = "
                                 "'transcriptions' AND row_id = ?",
                                 {old}),
              1);

    EXPECT_EQ(pass.run(), TranscriptResult::zero);
    const auto text = log.text();
    EXPECT_NE(text.find("[info] [consent] retention pass: tombstoned 2 transcripts, 2 segments, 1 "
                        "summaries, 1 action items (days=30)\n"),
              std::string::npos);
    EXPECT_NE(text.find("[debug] [consent] retention pass: 0 transcripts past window (days=30)\n"),
              std::string::npos);
}

TEST(TranscriptRetentionJob, ATombstoneFailingMidPassIsSkippedAndRetriedLater) {
    LogCapture log;
    TranscriptPass pass;
    pass.settings.setRetentionDays(30);
    const auto first = pass.recording(TranscriptPass::cutoffMs - 10);
    pass.segment(first, "kept");
    const auto second = pass.recording(TranscriptPass::cutoffMs - 5);
    for (int i = 0; i < 12; ++i)
        pass.segment(second, "line " + std::to_string(i));
    pass.summary(second);
    for (int i = 0; i < 3; ++i)
        pass.actionItem(second);
    pass.failChangesOf("transcriptions", "UPDATE", "old.id = '" + first + "'");

    EXPECT_EQ(pass.run(), (TranscriptResult{1, 12, 1, 3}));
    EXPECT_TRUE(pass.live("transcriptions", first));
    EXPECT_EQ(pass.account.count("SELECT COUNT(*) FROM transcript_segments WHERE transcription_id "
                                 "= ? AND deleted_at IS NULL",
                                 {first}),
              1);
    const auto text = log.text();
    EXPECT_NE(text.find("[warn] [consent] retention: cascade failed for one transcript — retried "
                        "next pass\n"),
              std::string::npos);
    EXPECT_NE(text.find("retention pass: tombstoned 1 transcripts, 12 segments, 1 summaries, 3 "
                        "action items (days=30)"),
              std::string::npos);

    pass.account.execute("DROP TRIGGER fail_transcriptions_UPDATE");
    EXPECT_EQ(pass.run(), (TranscriptResult{1, 1, 0, 0}));
}

TEST(TranscriptRetentionJob, EveryTombstoneFailingStillReportsThePass) {
    LogCapture log;
    TranscriptPass pass;
    pass.settings.setRetentionDays(30);
    pass.recording(TranscriptPass::cutoffMs - 1);
    pass.failChangesOf("transcriptions", "UPDATE", "1");
    EXPECT_EQ(pass.run(), TranscriptResult::zero);
    EXPECT_NE(log.text().find("retention pass: tombstoned 0 transcripts, 0 segments, 0 summaries, "
                              "0 action items (days=30)"),
              std::string::npos);
}

TEST(TranscriptRetentionJob, SkipsThePassWhenOffOrUnreadable) {
    struct Case {
        std::string name;
        std::function<void(TranscriptPass&)> arrange;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"unset", [](TranscriptPass&) {}, "[debug] [consent] retention pass: window off, no-op"},
        {"off", [](TranscriptPass& p) { p.settings.setRetentionDays(0); },
         "[debug] [consent] retention pass: window off, no-op"},
        {"unreadable", [](TranscriptPass& p) { p.account.execute("DROP TABLE account_state"); },
         "[warn] [consent] retention pass skipped — window unreadable"},
        {"selection",
         [](TranscriptPass& p) {
             p.settings.setRetentionDays(1);
             p.account.execute("ALTER TABLE transcriptions RENAME TO transcriptions_gone");
         },
         "[warn] [consent] retention pass skipped — selection failed"},
    };
    for (const auto& item : cases) {
        LogCapture log;
        TranscriptPass pass;
        pass.recording(1);
        item.arrange(pass);
        EXPECT_EQ(pass.run(), TranscriptResult::zero) << item.name;
        EXPECT_NE(log.text().find(item.line), std::string::npos) << item.name;
    }
}

TEST(TranscriptRetentionJob, RetiredRecordingsLeaveTheFileOnceTheirTombstonesHaveSynced) {
    TranscriptPass pass;
    pass.settings.setRetentionDays(30);
    const auto retired = pass.recording(TranscriptPass::cutoffMs - 1);
    pass.segment(retired, "gone soon");
    pass.actionItem(retired);
    const auto trashed = pass.recording(TranscriptPass::nowMs);
    pass.trash("transcriptions", trashed, TranscriptPass::nowMs - 1);

    EXPECT_EQ(pass.run().transcripts, 1);
    // The tombstones still wait in the outbox: the rows must stay for the sync engine.
    EXPECT_TRUE(pass.exists("transcriptions", retired));

    pass.account.execute("DELETE FROM sync_queue");
    EXPECT_EQ(pass.run(), TranscriptResult::zero);
    EXPECT_FALSE(pass.exists("transcriptions", retired));
    EXPECT_EQ(pass.account.count(
                  "SELECT COUNT(*) FROM transcript_segments WHERE transcription_id = ?", {retired}),
              0);
    EXPECT_EQ(pass.account.count("SELECT COUNT(*) FROM action_items WHERE transcription_id = ?",
                                 {retired}),
              0);
    // What the user deleted waits for the trash pass instead.
    EXPECT_TRUE(pass.exists("transcriptions", trashed));
}
