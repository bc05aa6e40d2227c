#include <gtest/gtest.h>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/Relocation/AccountAliasRelocation.h"
#include "TembraCore/Database/Relocation/StartupRelocations.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/tests/Database/Relocation/RelocationTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

using TembraCore::Testing::FolderHost;

namespace {

// A real account database with one note, as an older build left it.
void makeAccountDatabase(const fs::path& folder, const std::string& noteId) {
    fs::create_directories(folder);
    auto queue = RelocationSupport::openQueue(folder / "tembra.sqlite", "tembra.test");
    makeMigrator(DatabaseTier::account).migrate(*queue);
    queue->write([&](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO notes (id, user_sub, origin_device_id, created_at, updated_at, "
            "schema_version, notebook_id, edited_at_ms) VALUES (?, 'u', 'd', 1, 1, 35, 'nb', 1)",
            {SQLite::Value(noteId)});
    });
}

std::vector<std::string> noteIds(SQLite::Pool& pool) {
    return pool.read([](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row : db.fetchAll("SELECT id FROM notes ORDER BY id"))
            ids.push_back(row.text("id"));
        return ids;
    });
}

std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path().lexically_relative(root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(StartupRelocations, CarriesALegacyTreeForwardThenTheManagerOpensItAndASecondRunDoesNothing) {
    TemporaryFolder folder;
    const auto dataRoot = folder.path() / "Tembra";
    const auto legacyRoot = dataRoot / "Tembra";
    {
        auto global = openGlobal(legacyRoot);
        global->write([](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO known_accounts (user_sub, provider, email, added_at) VALUES "
                "('g-sub', 'google', 'a@example.com', 1)");
        });
        setPref(*global, "active_mode.a-sub", "student", 4);
        setPref(*global, "active_mode.g-sub", "meetings", 2);
    }
    ASSERT_TRUE(fs::exists(legacyRoot / "global.sqlite-wal"));
    makeAccountDatabase(legacyRoot / "accounts" / shortSHA256Hex("g-sub:google"), "note-legacy");

    const auto first = runStartupRelocations(legacyRoot, dataRoot);
    EXPECT_EQ(first, (StartupRelocationsOutcome{false, 0}));
    EXPECT_FALSE(fs::exists(legacyRoot));
    for (const char* flag :
         {"app_group_relocated", "account_rekey_completed", "account_alias_relocation_completed"})
        EXPECT_EQ(pref(dataRoot, flag), "1") << flag;

    // The legacy key of the first identity became the account's key.
    // A further identity of the same account left its own preference key; a pending alias merge
    // drops it without overwriting the account's key. Stand in for that by adding the identity now
    // and clearing the alias flag.
    std::string accountId;
    {
        auto global = RelocationSupport::openQueue(dataRoot / "global.sqlite", "tembra.test");
        accountId = *global->read(
            [](SQLite::Connection& db) { return db.fetchText("SELECT account_id FROM accounts"); });
        global->write([&](SQLite::Connection& db) {
            db.execute(
                "INSERT INTO account_identities (provider, provider_sub, account_id, added_at) "
                "VALUES ('apple', 'a-sub', ?, 2)",
                {SQLite::Value(accountId)});
            db.execute("DELETE FROM app_prefs WHERE key = 'account_alias_relocation_completed'");
        });
    }
    EXPECT_EQ(runStartupRelocations(legacyRoot, dataRoot), (StartupRelocationsOutcome{false, 0}));
    EXPECT_EQ(pref(dataRoot, "active_mode." + accountId), "meetings");
    EXPECT_EQ(pref(dataRoot, "active_mode.a-sub"), std::nullopt);

    const auto settled = tree(dataRoot);
    EXPECT_EQ(runStartupRelocations(legacyRoot, dataRoot), (StartupRelocationsOutcome{false, 0}));
    EXPECT_EQ(tree(dataRoot), settled);

    DatabaseManager manager(std::make_shared<FolderHost>(folder.path()));
    IdentityContext identity;
    identity.accountId = accountId;
    auto pool = Async::blockOn([&] { return manager.accountPool(identity); });
    EXPECT_EQ(noteIds(*pool), std::vector<std::string>{"note-legacy"});
    auto global = Async::blockOn([&] { return manager.globalPool(); });
    EXPECT_EQ(global->read([](SQLite::Connection& db) {
        return db.fetchInteger("SELECT COUNT(*) FROM accounts");
    }),
              1);
}

TEST(StartupRelocations, CountsEveryFailedLegAndAProbeFailure) {
    TemporaryFolder folder;
    // A data root that is a file: the probe and all three relocations fail.
    const auto dataRoot = folder.path() / "Tembra";
    writeFile(dataRoot, "not a folder");

    EXPECT_EQ(runStartupRelocations(folder.path() / "legacy", dataRoot),
              (StartupRelocationsOutcome{true, 3}));
    EXPECT_EQ(readFile(dataRoot), "not a folder");
}
