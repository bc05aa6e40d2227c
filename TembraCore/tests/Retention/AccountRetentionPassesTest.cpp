#include <gtest/gtest.h>

#include <string>

#include "TembraCore/Retention/AccountRetentionPasses.h"
#include "TembraCore/tests/Retention/RetentionStack.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

TEST(AccountRetentionPasses, RunsTheThreePassesInOrderOnTheSignedInAccount) {
    LogCapture log;
    RetentionStack stack;
    stack.settings.setRetentionDays(1);
    const auto recording = stack.recording(1);
    const auto note = stack.note("old");
    stack.trash("notes", note, 1);
    stack.account.execute(
        "INSERT INTO auth_sessions (event, created_at_ms) VALUES ('signIn', 1), ('signIn', ?)",
        {RetentionStack::nowMs});

    Async::blockOn([&] {
        return AccountRetentionPasses::run(stack.account.manager, stack.account.identity,
                                           [] { return RetentionStack::nowMs; });
    });
    EXPECT_FALSE(stack.live("transcriptions", recording));
    EXPECT_FALSE(stack.exists("notes", note));
    EXPECT_EQ(stack.account.count("SELECT COUNT(*) FROM auth_sessions"), 1);
    const auto text = log.text();
    const auto transcripts = text.find("retention pass: tombstoned 1 transcripts");
    const auto trash = text.find("trash retention pass: purged 0, failed 0, notes purged 1");
    const auto logs = text.find("operational-log retention: pruned 0 audit + 1 session rows");
    ASSERT_NE(transcripts, std::string::npos);
    ASSERT_NE(trash, std::string::npos);
    ASSERT_NE(logs, std::string::npos);
    EXPECT_LT(transcripts, trash);
    EXPECT_LT(trash, logs);
}

TEST(AccountRetentionPasses, AnUnavailablePoolSkipsEveryPass) {
    LogCapture log;
    TemporaryFolder root;
    auto manager = std::make_shared<DatabaseManager>(
        std::make_shared<FolderHost>(root.path()),
        [](DatabaseTier, SQLite::Pool&) { throw SQLite::Error(1, "injected"); });
    Async::blockOn([&] {
        return AccountRetentionPasses::run(manager, testIdentity(), [] { return std::int64_t{0}; });
    });
    const auto text = log.text();
    EXPECT_NE(text.find("[error] [auth] retention pass skipped — account pool unavailable\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[consent]"), std::string::npos);
}
