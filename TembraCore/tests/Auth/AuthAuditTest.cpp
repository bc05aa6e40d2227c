#include "TembraCore/Auth/AuthAudit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/AuthLogRepositories.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace auth_audit_test {

using Testing::AccountFile;
using Testing::LogCapture;

TEST(AuthAuditEvent, RawValuesRoundTripExactly) {
    const std::pair<AuthAudit::Event, std::string_view> cases[] = {
        {AuthAudit::Event::signIn, "signin"},
        {AuthAudit::Event::signOut, "signout"},
        {AuthAudit::Event::restore, "restore"},
        {AuthAudit::Event::refresh, "auth.refresh"},
        {AuthAudit::Event::scopeRejected, "auth.scope_rejected"},
        {AuthAudit::Event::reauthBlocked, "auth.reauth_blocked"},
        {AuthAudit::Event::link, "auth.link"},
    };
    for (const auto& [event, text] : cases) {
        EXPECT_EQ(rawValue(event), text);
        EXPECT_EQ(authAuditEventFromRawValue(text), event) << text;
    }
    for (const std::string_view other : {"AUTH.LINK", "Auth.link", "signIn", "link", "", " signin"})
        EXPECT_EQ(authAuditEventFromRawValue(other), std::nullopt) << other;
}

TEST(AuthAudit, SessionRowsStoreTheEventProviderAndTimeAndLogOnceStored) {
    LogCapture log;
    AccountFile account;
    const AuthAudit audit = AuthAudit::make(account.pool, account.identity);
    const std::int64_t before = UTCClock::nowMillis();
    audit.session(AuthAudit::Event::signIn, "sub-1", AuthProviderKind::google);
    audit.session(AuthAudit::Event::signOut, std::nullopt, std::nullopt);

    const auto rows = account.plain<AuthSessionRepository>()->all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].userSub, "sub-1");
    EXPECT_EQ(rows[0].provider, "google");
    EXPECT_EQ(rows[0].event, "signin");
    EXPECT_GE(rows[0].createdAtMs, before);
    EXPECT_LE(rows[0].createdAtMs, UTCClock::nowMillis());
    EXPECT_EQ(rows[1].userSub, std::nullopt);
    EXPECT_EQ(rows[1].provider, std::nullopt);
    EXPECT_EQ(rows[1].event, "signout");

    const std::string text = log.text();
    EXPECT_NE(text.find("[auth] auth session: signin provider=google"), std::string::npos) << text;
    EXPECT_NE(text.find("[auth] auth session: signout provider=none"), std::string::npos) << text;
    // The trail's own repositories write no audit rows about themselves.
    EXPECT_TRUE(account.plain<AuthAuditRepository>()->all().empty());
}

TEST(AuthAudit, DecisionRowsHaveTheEventAsOperationAndNoTable) {
    LogCapture log;
    AccountFile account;
    const AuthAudit audit = AuthAudit::make(account.pool, account.identity);
    audit.record(AuthAudit::Event::link, "sub-2", "allow", "apple linked");
    audit.record(AuthAudit::Event::link, std::nullopt, "deny", std::nullopt);

    const auto rows = account.plain<AuthAuditRepository>()->all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].userSub, "sub-2");
    EXPECT_EQ(rows[0].operation, "auth.link");
    EXPECT_EQ(rows[0].tableName, std::nullopt);
    EXPECT_EQ(rows[0].decision, "allow");
    EXPECT_EQ(rows[0].detail, "apple linked");
    EXPECT_GT(rows[0].createdAtMs, 1'000'000'000'000);
    EXPECT_EQ(rows[1].userSub, std::nullopt);
    EXPECT_EQ(rows[1].detail, std::nullopt);
    EXPECT_NE(log.text().find("[auth] auth audit: auth.link outcome=deny"), std::string::npos);
}

TEST(AuthAudit, AFailedInsertThrowsAndLogsNoTrailLine) {
    LogCapture log;
    AccountFile account;
    const AuthAudit audit = AuthAudit::make(account.pool, account.identity);
    account.execute("DROP TABLE auth_sessions");
    account.execute("DROP TABLE authorization_audit_log");
    EXPECT_THROW(audit.session(AuthAudit::Event::restore, "sub", AuthProviderKind::local),
                 TembraDatabaseError);
    EXPECT_THROW(audit.record(AuthAudit::Event::link, "sub", "allow", std::nullopt),
                 TembraDatabaseError);
    const std::string text = log.text();
    EXPECT_EQ(text.find("auth session:"), std::string::npos) << text;
    EXPECT_EQ(text.find("auth audit:"), std::string::npos) << text;
}

}  // namespace auth_audit_test
}  // namespace TembraCore
