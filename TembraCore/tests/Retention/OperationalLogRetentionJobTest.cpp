#include <gtest/gtest.h>

#include <string>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/Retention/OperationalLogRetentionJob.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace operational_log_retention_job_test {

using Result = OperationalLogRetentionJob::Result;

struct LogPass {
    static constexpr std::int64_t nowMs = 1'700'000'000'000;
    static constexpr std::int64_t cutoffMs = 1'692'224'000'000;  // 90 days before

    AccountFile account;
    // As the sign-in coordinator builds them: the pruning writes leave no audit rows.
    std::shared_ptr<AuthAuditRepository> audit = account.plain<AuthAuditRepository>();
    std::shared_ptr<AuthSessionRepository> sessions = account.plain<AuthSessionRepository>();

    // `count` rows stamped `createdAtMs`, in one transaction.
    void fill(const std::string& table, std::int64_t count, std::int64_t createdAtMs) {
        const auto columns = table == "auth_sessions"
                                 ? std::string(
                                       "(user_sub, provider, event, created_at_ms) SELECT "
                                       "'u', 'local', 'signIn', ?")
                                 : std::string(
                                       "(user_sub, operation, table_name, decision, "
                                       "detail, created_at_ms) SELECT 'u', 'insert', "
                                       "'notes', 'allow', 'permissive-default', ?");
        account.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
            "< ?) INSERT INTO " +
                table + " " + columns + " FROM n",
            {count, createdAtMs});
    }

    Result run() {
        auto job = std::make_shared<OperationalLogRetentionJob>(audit, sessions);
        return Async::blockOn([&] { return job->run(nowMs); });
    }

    std::int64_t rowsOf(const std::string& table) {
        return account.count("SELECT COUNT(*) FROM " + table);
    }
};

}  // namespace operational_log_retention_job_test

using LogResult = operational_log_retention_job_test::Result;

using operational_log_retention_job_test::LogPass;

TEST(OperationalLogRetentionJob, PrunesBothLogsInBatchesOlderThanNinetyDays) {
    LogCapture log;
    LogPass pass;
    pass.fill("authorization_audit_log", 12'000, LogPass::cutoffMs - 1);
    pass.fill("authorization_audit_log", 3, LogPass::cutoffMs);
    pass.fill("auth_sessions", 100, 1);
    pass.fill("auth_sessions", 2, LogPass::nowMs);

    EXPECT_EQ(pass.run(), (LogResult{12'000, 100}));
    EXPECT_EQ(pass.rowsOf("authorization_audit_log"), 3);
    EXPECT_EQ(pass.rowsOf("auth_sessions"), 2);
    EXPECT_NE(log.text().find("[info] [consent] operational-log retention: pruned 12000 audit + "
                              "100 session rows (window=90d)\n"),
              std::string::npos);

    EXPECT_EQ(pass.run(), LogResult::zero);
    EXPECT_EQ(log.text().find("pruned 0"), std::string::npos);
}

TEST(OperationalLogRetentionJob, AFailingBatchStopsItsTableAndIsResumedNextPass) {
    LogCapture log;
    LogPass pass;
    pass.fill("authorization_audit_log", 12'000, 1);
    pass.fill("auth_sessions", 7, 1);
    const auto firstId = pass.account.count("SELECT MIN(id) FROM authorization_audit_log");
    // The row at position 10,001 sits in the third batch.
    pass.account.execute(
        "CREATE TRIGGER fail_third BEFORE DELETE ON authorization_audit_log "
        "WHEN old.id = " +
        std::to_string(firstId + 10'000) + " BEGIN SELECT RAISE(ABORT, 'injected'); END");

    EXPECT_EQ(pass.run(), (LogResult{10'000, 7}));
    EXPECT_EQ(pass.rowsOf("authorization_audit_log"), 2'000);
    EXPECT_EQ(pass.rowsOf("auth_sessions"), 0);
    const auto text = log.text();
    EXPECT_NE(text.find("[warn] [consent] operational-log retention: authorization_audit_log batch "
                        "failed after 10000 rows — resumed next pass\n"),
              std::string::npos);
    EXPECT_NE(text.find("pruned 10000 audit + 7 session rows (window=90d)"), std::string::npos);

    pass.account.execute("DROP TRIGGER fail_third");
    EXPECT_EQ(pass.run(), (LogResult{2'000, 0}));
}
