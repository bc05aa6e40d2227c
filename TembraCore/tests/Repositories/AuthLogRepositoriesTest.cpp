#include <gtest/gtest.h>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

TEST(AuthLogRepositories, InsertAssignsGrowingIdsAndReadsInOrder) {
    AccountFile account;
    auto sessions = account.plain<AuthSessionRepository>();
    const auto first = sessions->insert({std::nullopt, "sub-1", "google", "signIn", 10});
    const auto second =
        sessions->insert({std::int64_t{99}, std::nullopt, std::nullopt, "signOut", 5});
    ASSERT_TRUE(first.id && second.id);
    EXPECT_GT(*second.id, *first.id);
    EXPECT_EQ(sessions->all(), (std::vector<AuthSessionEntry>{first, second}));

    auto audit = account.plain<AuthAuditRepository>();
    const auto row = audit->insert({std::nullopt, "sub-1", "delete", "notes", "allow", "d", 7});
    EXPECT_EQ(audit->all(), std::vector<AuthAuditEntry>{row});
}

TEST(AuthLogRepositories, AnAuditedRepositoryRecordsItsOwnWritesOnly) {
    AccountFile account;
    account.plain<AuthSessionRepository>(true)->insert({std::nullopt, "s", "local", "signIn", 1});
    const auto audit = account.plain<AuthAuditRepository>()->all();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].operation, "insert");
    EXPECT_EQ(audit[0].tableName, "auth_sessions");
    EXPECT_EQ(audit[0].decision, "allow");
    EXPECT_EQ(audit[0].detail, "permissive-default");

    account.plain<AuthSessionRepository>()->insert({std::nullopt, "s", "local", "signIn", 1});
    EXPECT_EQ(account.plain<AuthAuditRepository>()->all().size(), 1u);
}

TEST(AuthLogRepositories, PruneTakesTheOldestIdsBelowTheCutoffInBatches) {
    AccountFile account;
    auto sessions = account.plain<AuthSessionRepository>();
    account.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) INSERT "
        "INTO auth_sessions (event, created_at_ms) SELECT 'signIn', 100 FROM n");
    sessions->insert({std::nullopt, std::nullopt, std::nullopt, "atCutoff", 200});

    EXPECT_EQ(sessions->prune(200, 0), 0);
    EXPECT_EQ(sessions->prune(-1, 500), 0);
    EXPECT_EQ(sessions->prune(200, -5), 0);
    EXPECT_EQ(sessions->prune(200, 500), 500);
    EXPECT_EQ(account.count("SELECT MIN(id) FROM auth_sessions"), 501);
    EXPECT_EQ(sessions->prune(200, 500), 500);
    EXPECT_EQ(sessions->prune(200, 500), 200);
    EXPECT_EQ(sessions->prune(200, 500), 0);
    EXPECT_EQ(sessions->all().size(), 1u);

    account.execute("DROP TABLE authorization_audit_log");
    EXPECT_THROW(account.plain<AuthAuditRepository>()->prune(200, 10), TembraDatabaseError);
}
