#include <gtest/gtest.h>

#include "TembraCore/Database/Relocation/AccountAliasRelocation.h"
#include "TembraCore/Database/Relocation/AccountRekeyRelocation.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/tests/Database/Relocation/RelocationTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace {

void addKnownAccount(SQLite::Pool& queue, const std::string& sub, const std::string& provider,
                     const std::string& email, std::int64_t addedAt) {
    queue.write([&](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO known_accounts (user_sub, provider, display_name, email, added_at) "
            "VALUES (?, ?, 'Name', ?, ?)",
            {SQLite::Value(sub), SQLite::Value(provider), SQLite::Value(email),
             SQLite::Value(addedAt)});
    });
}

void addIdentity(SQLite::Pool& queue, const std::string& accountId, const std::string& provider,
                 const std::string& sub, std::int64_t addedAt) {
    queue.write([&](SQLite::Connection& db) {
        db.execute(
            "INSERT OR IGNORE INTO accounts (account_id, primary_user_sub, created_at) VALUES "
            "(?, ?, 1)",
            {SQLite::Value(accountId), SQLite::Value(sub)});
        db.execute(
            "INSERT INTO account_identities (provider, provider_sub, account_id, added_at) "
            "VALUES (?, ?, ?, ?)",
            {SQLite::Value(provider), SQLite::Value(sub), SQLite::Value(accountId),
             SQLite::Value(addedAt)});
    });
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int foldersWithData(const fs::path& accounts) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(accounts))
        count += AccountAliasRelocation::hasUserData(entry.path()) ? 1 : 0;
    return count;
}

}  // namespace

TEST(AccountRekeyRelocation, GivesEveryKnownIdentityAnAccountAndRenamesItsFolder) {
    TemporaryFolder folder;
    const auto root = folder.path();
    {
        auto queue = openGlobal(root);
        addKnownAccount(*queue, "sub-g", "google", "a@example.com", 10);
        addKnownAccount(*queue, "sub-l", "local", "", 20);
        addKnownAccount(*queue, "sub-a", "apple", "b@example.com", 30);
        addIdentity(*queue, "existing", "apple", "sub-a", 30);
    }
    makeAccountFolder(root / "accounts" / shortSHA256Hex("sub-g:google"), true);

    EXPECT_TRUE(AccountRekeyRelocation::run(root));

    auto queue = RelocationSupport::openQueue(root / "global.sqlite", "tembra.test");
    const auto rows = queue->read([](SQLite::Connection& db) {
        return db.fetchAll(
            "SELECT i.provider_sub, i.account_id, i.email_verified FROM account_identities i "
            "ORDER BY i.added_at");
    });
    ASSERT_EQ(rows.size(), 3u);
    const auto googleAccount = rows[0].text("account_id");
    EXPECT_EQ(googleAccount.size(), 36u);
    EXPECT_EQ(googleAccount[14], '7');
    EXPECT_EQ(googleAccount, [&] {
        auto lower = googleAccount;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower;
    }());
    EXPECT_EQ(rows[0].integer("email_verified"), 1);
    EXPECT_EQ(rows[1].integer("email_verified"), 0);
    EXPECT_EQ(rows[2].text("account_id"), "existing");
    EXPECT_TRUE(
        AccountAliasRelocation::hasUserData(root / "accounts" / shortSHA256Hex(googleAccount)));
    EXPECT_EQ(pref(root, "account_rekey_completed"), "1");

    // A second launch creates nothing again.
    EXPECT_TRUE(AccountRekeyRelocation::run(root));
    EXPECT_EQ(queue->read([](SQLite::Connection& db) {
        return db.fetchInteger("SELECT COUNT(*) FROM accounts");
    }),
              3);
}

TEST(AccountRekeyRelocation, WithBothFoldersPresentKeepsWhateverHoldsUserData) {
    struct Case {
        bool legacyData;
        bool currentData;
        bool flagWritten;
        int remainingEntries;
    };
    const Case cases[] = {
        {false, false, true, 2},  // legacy retired as a stub
        {false, true, true, 2},   // legacy retired as a stub
        {true, false, true, 2},   // current retired, legacy takes its name
        {true, true, false, 2},   // both untouched, the run stays pending
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.legacyData << c.currentData);
        TemporaryFolder folder;
        const auto root = folder.path();
        addKnownAccount(*openGlobal(root), "sub", "google", "", 1);
        addIdentity(*openGlobal(root), "acct", "google", "sub", 1);
        const auto accounts = root / "accounts";
        const auto current = accounts / shortSHA256Hex("acct");
        makeAccountFolder(accounts / shortSHA256Hex("sub:google"), c.legacyData);
        makeAccountFolder(current, c.currentData);

        EXPECT_TRUE(AccountRekeyRelocation::run(root));

        EXPECT_EQ(pref(root, "account_rekey_completed").has_value(), c.flagWritten);
        EXPECT_EQ(entries(accounts).size(), static_cast<std::size_t>(c.remainingEntries));
        EXPECT_EQ(foldersWithData(accounts), int(c.legacyData) + int(c.currentData));
        EXPECT_EQ(AccountAliasRelocation::hasUserData(current), c.legacyData || c.currentData);
    }
}

TEST(AccountRekeyRelocation, ASegmentCollisionMovesNothingAndStaysPending) {
    LogCapture log;
    TemporaryFolder folder;
    const auto root = folder.path();
    {
        auto queue = openGlobal(root);
        // The legacy key of "s"/"p" is another account's identifier.
        addKnownAccount(*queue, "other", "q", "", 1);
        addIdentity(*queue, "s:p", "q", "other", 1);
        addKnownAccount(*queue, "s", "p", "", 2);
    }
    makeAccountFolder(root / "accounts" / shortSHA256Hex("s:p"), true);

    EXPECT_FALSE(AccountRekeyRelocation::run(root));

    EXPECT_EQ(entries(root / "accounts"), std::vector<std::string>{shortSHA256Hex("s:p")});
    EXPECT_EQ(pref(root, "account_rekey_completed"), std::nullopt);
    const auto text = log.text();
    EXPECT_NE(text.find("[error] [account] account re-key relocation aborted — segment collision; "
                        "will retry next launch"),
              std::string::npos);
    EXPECT_NE(text.find("account re-key relocation failed — will retry next launch: "),
              std::string::npos);
}

TEST(AccountAliasRelocation, MergesTheOneAliasFolderWithDataAndConsolidatesPreferences) {
    TemporaryFolder folder;
    const auto root = folder.path();
    {
        auto queue = openGlobal(root);
        addIdentity(*queue, "acct", "local", "acct", 1);
        addIdentity(*queue, "acct", "google", "g-sub", 2);
        addIdentity(*queue, "acct", "apple", "a-sub", 3);
        setPref(*queue, "active_mode.g-sub", "old", 5);
        setPref(*queue, "active_mode.a-sub", "newest", 9);
        setPref(*queue, "seen_mode_choice.acct", "kept", 1);
        setPref(*queue, "seen_mode_choice.g-sub", "dropped", 7);
    }
    const auto accounts = root / "accounts";
    makeAccountFolder(accounts / shortSHA256Hex("acct"), false);
    makeAccountFolder(accounts / shortSHA256Hex("g-sub"), true);
    makeAccountFolder(accounts / shortSHA256Hex("a-sub"), false);

    EXPECT_TRUE(AccountAliasRelocation::run(root));

    const auto names = entries(accounts);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(AccountAliasRelocation::hasUserData(accounts / shortSHA256Hex("acct")));
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const auto& n) { return n.find(".stub-") != std::string::npos; }),
              2);
    EXPECT_EQ(pref(root, "active_mode.acct"), "newest");
    EXPECT_EQ(pref(root, "active_mode.g-sub"), std::nullopt);
    EXPECT_EQ(pref(root, "seen_mode_choice.acct"), "kept");
    EXPECT_EQ(pref(root, "seen_mode_choice.g-sub"), std::nullopt);
    EXPECT_EQ(pref(root, "account_alias_relocation_completed"), "1");
}

TEST(AccountAliasRelocation, TwoAliasFoldersWithDataStayAsTheyAreAndTheFlagIsWithheld) {
    LogCapture log;
    TemporaryFolder folder;
    const auto root = folder.path();
    {
        auto queue = openGlobal(root);
        addIdentity(*queue, "acct", "google", "g-sub", 1);
        addIdentity(*queue, "acct", "apple", "a-sub", 2);
    }
    const auto accounts = root / "accounts";
    makeAccountFolder(accounts / shortSHA256Hex("g-sub"), true);
    makeAccountFolder(accounts / shortSHA256Hex("a-sub"), true);

    EXPECT_TRUE(AccountAliasRelocation::run(root));

    EXPECT_EQ(entries(accounts).size(), 2u);
    EXPECT_EQ(foldersWithData(accounts), 2);
    EXPECT_EQ(pref(root, "account_alias_relocation_completed"), std::nullopt);
    EXPECT_NE(log.text().find("account alias relocation left 1 account(s) unresolved — flag "
                              "withheld"),
              std::string::npos);
}
