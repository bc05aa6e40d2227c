#include "TembraCore/Repositories/ConfigurationRepositories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace {

using Testing::MigratedDatabase;

KnownAccount fullAccount(std::string userSub, std::string provider, std::string email) {
    KnownAccount account = KnownAccount::make(std::move(userSub), std::move(provider), 1000);
    account.displayName = "Ada";
    account.email = std::move(email);
    account.lastActiveAt = 2000;
    return account;
}

TEST(KnownAccountRepositoryTest, RoundTripsAccountsAndFindsOnlyLocalOnesByEmail) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();

    const auto bare = KnownAccount::make("g-1", "google", 5);
    accounts.insert(bare);
    const auto local = fullAccount("l-1", "local", "a@x.test");
    accounts.insert(local);
    accounts.insert(fullAccount("g-2", "google", "a@x.test"));

    EXPECT_EQ(accounts.account("g-1"), bare);
    EXPECT_EQ(accounts.account("l-1"), local);
    EXPECT_EQ(accounts.account("missing"), std::nullopt);
    EXPECT_EQ(accounts.localAccount("a@x.test"), local);
    EXPECT_EQ(accounts.localAccount("A@x.test"), std::nullopt);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM known_accounts WHERE user_sub = 'g-1' AND "
                             "display_name IS NULL AND email IS NULL AND last_active_at IS NULL"),
              1);
}

TEST(KnownAccountRepositoryTest, SecondInsertOfSameSubjectFailsWithConstraint) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    accounts.insert(KnownAccount::make("u", "google", 1));
    try {
        accounts.insert(KnownAccount::make("u", "apple", 2));
        FAIL() << "expected a constraint violation";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::constraintViolation);
    }
    EXPECT_EQ(accounts.account("u")->provider, "google");
}

TEST(KnownAccountRepositoryTest, DeleteTakesTheLocalCredentialAlong) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    accounts.insert(fullAccount("l-1", "local", "a@x.test"));
    database.execute("INSERT INTO local_credentials (user_sub, password_hash) VALUES ('l-1', 'h')");

    accounts.delete_("l-1");
    accounts.delete_("never-there");

    EXPECT_EQ(accounts.account("l-1"), std::nullopt);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM local_credentials"), 0);
}

TEST(KnownAccountRepositoryTest, RekeyMovesAccountAndCredentialTogether) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    accounts.insert(fullAccount("old", "local", "a@x.test"));
    database.execute("INSERT INTO local_credentials (user_sub, password_hash) VALUES ('old', 'h')");

    accounts.rekeyLocalAccount("old", "new");

    EXPECT_EQ(accounts.account("old"), std::nullopt);
    EXPECT_EQ(accounts.account("new")->email, "a@x.test");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM local_credentials WHERE user_sub = 'new'"), 1);
}

TEST(KnownAccountRepositoryTest, RekeyOntoATakenSubjectFailsAndChangesNothing) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    accounts.insert(fullAccount("old", "local", "a@x.test"));
    accounts.insert(KnownAccount::make("taken", "google", 1));
    database.execute("INSERT INTO local_credentials (user_sub, password_hash) VALUES ('old', 'h')");

    try {
        accounts.rekeyLocalAccount("old", "taken");
        FAIL() << "expected a constraint violation";
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::constraintViolation);
    }
    EXPECT_EQ(accounts.account("old")->provider, "local");
    EXPECT_EQ(accounts.account("taken")->provider, "google");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM local_credentials WHERE user_sub = 'old'"), 1);
}

TEST(AppPrefsRepositoryTest, SavingAKeyTwiceKeepsOneRowWithTheSecondValueAndInstant) {
    MigratedDatabase database(DatabaseTier::global);
    auto prefs = database.repository<AppPrefsRepository>();

    const auto before = UTCClock::nowMillis();
    const auto first = prefs.insert({"active_mode.abc", "notes", 0});
    const auto second = prefs.insert({"active_mode.abc", "meetings", 0});
    const auto after = UTCClock::nowMillis();

    EXPECT_GE(first.updatedAt, before);
    EXPECT_GE(second.updatedAt, first.updatedAt);
    EXPECT_LE(second.updatedAt, after);
    EXPECT_EQ(prefs.fetchAll(), std::vector<AppPref>{second});
    EXPECT_EQ(prefs.value("active_mode.abc"), "meetings");
}

TEST(AppPrefsRepositoryTest, AbsentValueReadsAsNothingInBothForms) {
    MigratedDatabase database(DatabaseTier::global);
    auto prefs = database.repository<AppPrefsRepository>();
    const auto stored = prefs.insert({"flag", std::nullopt, 0});

    EXPECT_EQ(prefs.fetch("flag"), stored);
    EXPECT_EQ(prefs.value("flag"), std::nullopt);
    EXPECT_EQ(prefs.value("missing"), std::nullopt);
    prefs.insert({"other", "true", 0});
    EXPECT_EQ(Async::blockOn([&] { return prefs.valueAsync("other"); }), "true");
    EXPECT_EQ(Async::blockOn([&] { return prefs.valueAsync("flag"); }), std::nullopt);
}

TEST(AppPrefsRepositoryTest, DeleteKeysRemovesOnlyThatAccountsPreferences) {
    MigratedDatabase database(DatabaseTier::global);
    auto prefs = database.repository<AppPrefsRepository>();
    for (const char* key : {"active_mode.abc", "seen_mode_choice.abc", "active_mode.xabc", "abc",
                            "device_wide", "mode.é.abc", "mode.é"})
        prefs.insert({key, "1", 0});

    EXPECT_EQ(prefs.deleteKeys("abc"), 3);
    // A key of several-byte characters is measured in characters, as SQLite's substr counts.
    EXPECT_EQ(prefs.deleteKeys("é"), 1);

    std::vector<std::string> left;
    for (const auto& pref : prefs.fetchAll())
        left.push_back(pref.key);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"abc", "active_mode.xabc", "device_wide"}));
}

TEST(CalendarSyncStateRepositoryTest, InsertStampsAndReplacesTheSourcesState) {
    MigratedDatabase database(DatabaseTier::source);
    auto states = database.repository<CalendarSyncStateRepository>();

    const auto before = UTCClock::nowMillis();
    states.insert({"src", "token-1", 10, std::nullopt});
    const auto second = states.insert({"src", std::nullopt, 20, 1});

    ASSERT_TRUE(second.updatedAtMs.has_value());
    EXPECT_GE(*second.updatedAtMs, before);
    EXPECT_EQ(states.state("src"), second);
    EXPECT_EQ(states.state("other"), std::nullopt);
    EXPECT_EQ(states.fetchAll().size(), 1u);
}

TEST(EventDescriptionOverviewRepositoryTest, EmptyIdGetsAFreshIdentifierAndResavingReplaces) {
    MigratedDatabase database(DatabaseTier::account);
    auto overviews = database.repository<EventDescriptionOverviewRepository>();

    EventDescriptionOverview overview("", "event-1", "hash-1");
    overview.bodyJson = R"(["one"])";
    auto stored = overviews.insert(overview);

    EXPECT_TRUE(
        std::regex_match(stored.id, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
    ASSERT_TRUE(stored.generatedAtMs.has_value());
    EXPECT_EQ(overviews.overview("event-1", "hash-1"), stored);

    stored.bodyJson = R"(["two"])";
    overviews.insert(stored);
    EXPECT_EQ(overviews.fetchAll(), std::vector<EventDescriptionOverview>{stored});
    EXPECT_EQ(overviews.overview("event-1", "hash-2"), std::nullopt);
}

TEST(EventDescriptionOverviewRepositoryTest, AGivenGenerationTimeStays) {
    MigratedDatabase database(DatabaseTier::account);
    auto overviews = database.repository<EventDescriptionOverviewRepository>();
    EventDescriptionOverview overview("fixed-id", "event-1", "hash-1");
    overview.generatedAtMs = 42;
    EXPECT_EQ(overviews.insert(overview), overview);
    EXPECT_EQ(overviews.fetch("fixed-id"), overview);
}

TEST(MurmoraDownloadStateRepositoryTest, RoundTripsListsAndDeletesStates) {
    MigratedDatabase database(DatabaseTier::global);
    auto states = database.repository<MurmoraDownloadStateRepository>();

    const auto sparse = states.insert({"tiny", "not_downloaded", 0, std::nullopt, std::nullopt,
                                       std::nullopt, 0, std::nullopt, std::nullopt});
    const auto full = states.insert(
        {"base", "verified", 100, 100, "aa", "aa", 2, "integrity_failed", std::nullopt});

    EXPECT_EQ(states.state("tiny"), sparse);
    EXPECT_EQ(states.state("base"), full);
    ASSERT_TRUE(full.updatedAt.has_value());
    EXPECT_EQ(states.allStates().size(), 2u);

    states.delete_("tiny");
    EXPECT_EQ(states.state("tiny"), std::nullopt);
    EXPECT_EQ(states.allStates(), std::vector<MurmoraDownloadState>{full});
}

}  // namespace
}  // namespace TembraCore
