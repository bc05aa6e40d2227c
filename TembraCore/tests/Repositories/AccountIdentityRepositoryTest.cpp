#include "TembraCore/Repositories/AccountIdentityRepository.h"

#include <gtest/gtest.h>

#include <atomic>

#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace account_identity_repository_test {

using Testing::authError;
using Testing::tembraErrorOf;

struct IdentityFixture {
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<std::atomic<std::int64_t>> now =
        std::make_shared<std::atomic<std::int64_t>>(1000);
    AccountIdentityRepository repository{database.pool,
                                         database.identity,
                                         std::make_shared<PermissiveLoggingPolicy>(),
                                         false,
                                         {},
                                         [now = now] { return (*now)++; }};

    std::int64_t count(const std::string& sql) const { return database.count(sql); }
    std::optional<std::string> pref(const std::string& key) const {
        return database.pool->read([&](SQLite::Connection& db) {
            return db.fetchText("SELECT value FROM app_prefs WHERE key = ?", {key});
        });
    }
    void setPref(const std::string& key, const std::string& value) const {
        database.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, 1)",
            {key, value});
    }
};

TEST(AccountIdentityRepository, ResolveOrMintCreatesOnceThenResolvesTheStoredIdentity) {
    IdentityFixture fixture;
    const auto first =
        fixture.repository.resolveOrMint("google", "g-sub", "ada@example.com", true, "Ada");
    EXPECT_TRUE(first.didMint);
    EXPECT_EQ(first.account.primaryUserSub, "g-sub");
    EXPECT_EQ(first.account.displayName, "Ada");
    EXPECT_EQ(first.account.accountId.size(), 36u);
    EXPECT_EQ(first.identity, (AccountIdentity{"google", "g-sub", "ada@example.com", true,
                                               first.account.accountId, first.account.createdAt}));

    const auto again =
        fixture.repository.resolveOrMint("google", "g-sub", "other@example.com", false, "Bob");
    EXPECT_FALSE(again.didMint);
    EXPECT_EQ(again.account, first.account);
    EXPECT_EQ(again.identity, first.identity) << "the stored e-mail is not refreshed";
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(fixture.repository.accountId("google", "g-sub"), first.account.accountId);
    EXPECT_EQ(fixture.repository.identity("apple", "g-sub"), std::nullopt);
}

TEST(AccountIdentityRepository, AdoptsUnderTheGivenIdAndRefusesAnIdentityOfAnotherAccount) {
    IdentityFixture fixture;
    const auto created =
        fixture.repository.adoptAccount("gw-1", "local", "gw-1", "ada@example.com", false, "Ada");
    EXPECT_TRUE(created.didMint);
    EXPECT_EQ(created.account.accountId, "gw-1");
    EXPECT_EQ(created.account.primaryUserSub, "gw-1");

    const auto resolved =
        fixture.repository.adoptAccount("gw-1", "local", "gw-1", "new@example.com", true, "X");
    EXPECT_FALSE(resolved.didMint);
    EXPECT_EQ(resolved.account, created.account);
    EXPECT_EQ(resolved.identity, created.identity);

    // A further identity joins the existing account without minting.
    const auto joined = fixture.repository.adoptAccount("gw-1", "apple", "a-sub", std::nullopt,
                                                        false, std::nullopt);
    EXPECT_FALSE(joined.didMint);
    EXPECT_EQ(joined.identity.accountId, "gw-1");

    Testing::LogCapture capture;
    const auto refused = tembraErrorOf([&] {
        fixture.repository.adoptAccount("gw-2", "local", "gw-1", "ada@example.com", false, "Ada");
    });
    EXPECT_EQ(refused, authError(TembraError::Auth::invalidCredentials));
    EXPECT_NE(capture.text().find("[error] [auth] adoptAccount refused — login maps to a different "
                                  "local account (pre-pivot id). Delete the stale local account "
                                  "and sign in fresh."),
              std::string::npos);
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM account_identities"), 2);
}

TEST(AccountIdentityRepository, AdoptRefusesAnIdentityWhoseAccountRowIsGone) {
    IdentityFixture fixture;
    // An orphan, as an older build could leave behind: written without reference checks.
    {
        SQLite::Connection raw(fixture.database.folder.path() / "test.sqlite", false);
        raw.execute(
            "INSERT INTO account_identities (provider, provider_sub, account_id, added_at) "
            "VALUES ('local', 'gw-9', 'gw-9', 1)");
    }
    EXPECT_EQ(tembraErrorOf([&] {
                  fixture.repository.adoptAccount("gw-9", "local", "gw-9", std::nullopt, false,
                                                  std::nullopt);
              }),
              authError(TembraError::Auth::invalidCredentials));
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM accounts"), 0);

    EXPECT_EQ(fixture.repository.deleteOrphanIdentities("gw-9"), 1);
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM account_identities"), 0);
}

TEST(AccountIdentityRepository, LinksOnceAndRefusesAnIdentityOfAnotherAccount) {
    IdentityFixture fixture;
    const auto first = fixture.repository.resolveOrMint("google", "g-1", std::nullopt, false, {});
    const auto second = fixture.repository.resolveOrMint("apple", "a-1", std::nullopt, false, {});

    const auto linked =
        fixture.repository.link("local", "l-1", "ada@example.com", true, first.account.accountId);
    EXPECT_EQ(linked.accountId, first.account.accountId);
    EXPECT_EQ(fixture.repository.link("local", "l-1", "changed@example.com", false,
                                      first.account.accountId),
              linked);
    EXPECT_EQ(tembraErrorOf([&] {
                  fixture.repository.link("google", "g-1", std::nullopt, false,
                                          second.account.accountId);
              }),
              authError(TembraError::Auth::identityAlreadyLinked));
    EXPECT_EQ(fixture.repository.identities(first.account.accountId).size(), 2u);

    fixture.repository.updateEmail("local", "l-1", std::nullopt, false);
    EXPECT_EQ(fixture.repository.identity("local", "l-1")->email, std::nullopt);
    fixture.repository.updateEmail("local", "missing", "x@example.com", true);
}

TEST(AccountIdentityRepository, RekeyMovesTheAccountItsLocalIdentityAndEveryAccountScopedKey) {
    IdentityFixture fixture;
    fixture.repository.adoptAccount("old", "local", "old", "ada@example.com", false, "Ada");
    fixture.repository.link("google", "g-1", std::nullopt, false, "old");
    fixture.repository.adoptAccount("other", "local", "other", std::nullopt, false, std::nullopt);
    for (const char* prefix :
         {"active_mode", "seen_mode_choice", "enabled_modes", "onboarding_state",
          "action_review_enabled", "welcome_handoff_armed"})
        fixture.setPref(std::string(prefix) + ".old", prefix);
    fixture.setPref("active_mode.new", "stale");      // replaced by the moved row
    fixture.setPref("auto_lock_enabled", "1");        // device-wide
    fixture.setPref("active_mode.other", "other's");  // another account
    fixture.setPref("active_mode.bold", "not ours");  // ends in "old" but not in ".old"

    fixture.repository.rekeyAccount("old", "new");

    EXPECT_EQ(fixture.repository.account("old"), std::nullopt);
    ASSERT_TRUE(fixture.repository.account("new"));
    const auto local = fixture.repository.identity("local", "new");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->accountId, "new");
    EXPECT_EQ(fixture.repository.accountId("google", "g-1"), "new");
    for (const char* prefix :
         {"active_mode", "seen_mode_choice", "enabled_modes", "onboarding_state",
          "action_review_enabled", "welcome_handoff_armed"}) {
        EXPECT_EQ(fixture.pref(std::string(prefix) + ".new"), prefix);
        EXPECT_EQ(fixture.pref(std::string(prefix) + ".old"), std::nullopt);
    }
    EXPECT_EQ(fixture.pref("auto_lock_enabled"), "1");
    EXPECT_EQ(fixture.pref("active_mode.other"), "other's");
    EXPECT_EQ(fixture.pref("active_mode.bold"), "not ours");

    // Deleting the account's preferences now leaves nothing of it behind.
    fixture.repository.deleteAccount("new");
    auto prefs = fixture.database.repository<AppPrefsRepository>();
    EXPECT_EQ(prefs.deleteKeys("new"), 6);
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM app_prefs"), 3);
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM account_identities WHERE account_id = 'new'"), 0);
}

TEST(AccountIdentityRepository, RekeyIsRefusedWithoutASourceOrOntoAnExistingAccount) {
    IdentityFixture fixture;
    fixture.repository.adoptAccount("a", "local", "a", std::nullopt, false, std::nullopt);
    fixture.repository.adoptAccount("b", "local", "b", std::nullopt, false, std::nullopt);
    fixture.setPref("active_mode.a", "A");
    Testing::LogCapture capture;

    for (const auto& [from, to] : {std::pair{"a", "b"}, std::pair{"missing", "c"}}) {
        EXPECT_EQ(tembraErrorOf([&] { fixture.repository.rekeyAccount(from, to); }),
                  authError(TembraError::Auth::invalidCredentials))
            << from << " -> " << to;
    }
    EXPECT_EQ(fixture.pref("active_mode.a"), "A");
    EXPECT_EQ(fixture.count("SELECT COUNT(*) FROM accounts WHERE account_id IN ('a', 'b')"), 2);
    const auto text = capture.text();
    const std::string line =
        "[error] [auth] account re-key refused — source absent or target account already exists "
        "locally";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos) << "one line per refusal";
}

TEST(AccountIdentityRepository, DeletesOrphansOnlyOnceTheAccountIsGone) {
    IdentityFixture fixture;
    const auto resolved =
        fixture.repository.resolveOrMint("google", "g-1", std::nullopt, false, {});
    EXPECT_EQ(fixture.repository.deleteOrphanIdentities(resolved.account.accountId), 0);
    EXPECT_EQ(fixture.repository.identities(resolved.account.accountId).size(), 1u);

    fixture.repository.deleteAccount(resolved.account.accountId);
    EXPECT_EQ(fixture.repository.identity("google", "g-1"), std::nullopt) << "cascade";
    EXPECT_EQ(fixture.repository.deleteOrphanIdentities(resolved.account.accountId), 0);
}

TEST(AccountIdentityRepository, FindsAccountsByCanonicalAddressAndListsEveryAccount) {
    IdentityFixture fixture;
    const auto ada = fixture.repository.resolveOrMint("google", "g-1",
                                                      "Ada.Lovelace+notes@Example.com", true, {});
    fixture.repository.link("apple", "a-1", "ada.lovelace@example.com", true,
                            ada.account.accountId);
    const auto bob = fixture.repository.resolveOrMint("apple", "a-2", "bob@example.com", true, {});
    const auto bare =
        fixture.repository.adoptAccount("bare", "local", "bare", std::nullopt, false, std::nullopt);
    fixture.database.execute("DELETE FROM account_identities WHERE account_id = 'bare'");

    EXPECT_EQ(fixture.repository.accounts("ADA.LOVELACE@example.com"),
              std::vector<Account>{ada.account});
    EXPECT_EQ(fixture.repository.accounts("nobody@example.com"), std::vector<Account>{});
    EXPECT_EQ(fixture.repository.accounts("not an address"), std::vector<Account>{});

    const auto all = fixture.repository.allAccountsWithIdentities();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].account, ada.account);
    EXPECT_EQ(all[0].identities.size(), 2u);
    EXPECT_EQ(all[0].identities[0].provider, "google") << "oldest first";
    EXPECT_EQ(all[1].account, bob.account);
    EXPECT_EQ(all[2].account, bare.account);
    EXPECT_TRUE(all[2].identities.empty());
}

}  // namespace account_identity_repository_test
}  // namespace TembraCore
