#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

using namespace TembraCore;
using TembraCore::Testing::permissionBits;
using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;
namespace fs = std::filesystem;

using TembraCore::Testing::FolderHost;

namespace {

IdentityContext identity(std::string accountId) {
    IdentityContext context;
    context.accountId = std::move(accountId);
    return context;
}

template <class Make>
auto run(Make make) {
    return Async::blockOn(std::move(make));
}

struct CountingMigrate {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);
    DatabaseManager::Migrate operator()() const {
        return [calls = calls, fail = fail](DatabaseTier, SQLite::Pool& pool) {
            ++*calls;
            if (*fail)
                throw SQLite::Error(1, "injected");
            pool.write([](SQLite::Connection& c) {
                c.execute("CREATE TABLE IF NOT EXISTS t (n INTEGER)");
            });
        };
    }
};

}  // namespace

TEST(DatabaseManager, CachesOnePoolPerFileAndMigratesItOnce) {
    TemporaryFolder folder;
    CountingMigrate migrate;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    auto first = run([&] { return manager->accountPool(identity("acct-1")); });
    auto second = run([&] { return manager->accountPool(identity("acct-1")); });
    EXPECT_EQ(first, second);
    EXPECT_EQ(migrate.calls->load(), 1);

    const fs::path file =
        folder.path() / "Tembra" / "accounts" / shortSHA256Hex("acct-1") / "tembra.sqlite";
    EXPECT_EQ(first->path(), file);
    EXPECT_EQ(first->label(), "tembra.account");
    EXPECT_EQ(permissionBits(file), 0600u);
    EXPECT_EQ(permissionBits(folder.path() / "Tembra"), 0700u);
    first->writeWithoutTransaction([](SQLite::Connection& c) {
        EXPECT_EQ(c.fetchInteger("PRAGMA auto_vacuum"), 2);
        EXPECT_EQ(c.fetchText("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(c.fetchInteger("PRAGMA synchronous"), 1);
        EXPECT_EQ(c.fetchInteger("PRAGMA foreign_keys"), 1);
    });

    run([&] { return manager->releaseAccountPool(identity("acct-1")); });
    run([&] { return manager->accountPool(identity("acct-1")); });
    EXPECT_EQ(migrate.calls->load(), 2);
}

TEST(DatabaseManager, AFailedOpenCachesNothingAndTheNextCallStartsAgain) {
    TemporaryFolder folder;
    CountingMigrate migrate;
    *migrate.fail = true;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    try {
        run([&] { return manager->globalPool(); });
        FAIL();
    } catch (const TembraDatabaseError& error) {
        EXPECT_EQ(error.kind(), TembraDatabaseError::Kind::unknown);
    }
    *migrate.fail = false;
    EXPECT_TRUE(run([&] { return manager->globalPool(); }));
    EXPECT_EQ(migrate.calls->load(), 2);
}

TEST(DatabaseManager, ConvertsAnOldFileToIncrementalAutoVacuumOnce) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Tembra" / "global.sqlite";
    fs::create_directories(file.parent_path());
    {
        SQLite::Connection old(file, false);
        old.execute("CREATE TABLE t (n INTEGER)");
        EXPECT_EQ(old.fetchInteger("PRAGMA auto_vacuum"), 0);
    }
    CountingMigrate migrate;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    auto pool = run([&] { return manager->globalPool(); });
    EXPECT_EQ(pool->writeWithoutTransaction(
                  [](SQLite::Connection& c) { return c.fetchInteger("PRAGMA auto_vacuum"); }),
              2);
}

TEST(DatabaseManager, RelocatesAccountFoldersWithoutEverMergingThem) {
    TemporaryFolder folder;
    CountingMigrate migrate;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    auto relocate = [&](std::string from, std::string to) {
        return run([&] { return manager->relocateAccountDirectory(from, to); });
    };
    EXPECT_EQ(relocate("old", "new"), AccountDirectoryRelocation::noData);
    run([&] { return manager->accountPool(identity("old")); });
    EXPECT_EQ(relocate("old", "new"), AccountDirectoryRelocation::moved);
    EXPECT_EQ(relocate("old", "new"), AccountDirectoryRelocation::alreadyMoved);
    auto moved = run([&] { return manager->accountPool(identity("new")); });
    EXPECT_EQ(migrate.calls->load(), 2);  // the moved file is opened afresh
    run([&] { return manager->accountPool(identity("old")); });
    EXPECT_EQ(relocate("old", "new"), AccountDirectoryRelocation::conflict);
    EXPECT_TRUE(fs::exists(folder.path() / "Tembra" / "accounts" / shortSHA256Hex("old")));
}

TEST(DatabaseManager, RemovesOnlyStubsWithADigitSuffix) {
    TemporaryFolder folder;
    CountingMigrate migrate;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    EXPECT_EQ(run([&] { return manager->removeRetiredAccountStubs("acct", {"alias"}); }), 0);
    const fs::path accounts = folder.path() / "Tembra" / "accounts";
    const std::string own = shortSHA256Hex("acct"), alias = shortSHA256Hex("alias");
    for (const std::string& name : {own + ".stub-1700000000000", alias + ".stub-42", own + ".stub-",
                                    own + ".stub-12ab", own + ".stub-\xd9\xa1\xd9\xa2", own}) {
        fs::create_directories(accounts / name);
    }
    EXPECT_EQ(run([&] { return manager->removeRetiredAccountStubs("acct", {"alias"}); }), 2);
    EXPECT_TRUE(fs::exists(accounts / (own + ".stub-")));
    EXPECT_TRUE(fs::exists(accounts / (own + ".stub-12ab")));
    EXPECT_TRUE(fs::exists(accounts / own));
}

TEST(DatabaseManager, RemovesASourceCacheWithItsCompanions) {
    TemporaryFolder folder;
    CountingMigrate migrate;
    auto manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()), migrate());
    const auto who = identity("acct");
    auto pool = run([&] { return manager->sourcePool(who, "google:ada"); });
    const fs::path file = manager->sourceDatabaseURL("acct", "google:ada");
    EXPECT_EQ(pool->path(), file);
    pool.reset();
    run([&] { return manager->removeSourceDatabase(who, "google:ada"); });
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_EQ(manager->notesAttachmentsDirectory(who),
              folder.path() / "Tembra" / "accounts" / shortSHA256Hex("acct") / "notes-attachments");
}

TEST(DatabaseManager, AFailedAutoVacuumConversionIsLoggedAndRetriedAtTheNextOpen) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "Tembra" / "global.sqlite";
    fs::create_directories(file.parent_path());
    {
        SQLite::Connection old(file, false);
        old.execute("CREATE TABLE t (n INTEGER); CREATE TABLE u (n INTEGER)");
    }
    auto limitGrowth = std::make_shared<std::atomic<bool>>(true);
    auto manager = std::make_shared<DatabaseManager>(
        std::make_shared<FolderHost>(folder.path()),
        [limitGrowth](DatabaseTier, SQLite::Pool& pool) {
            if (!*limitGrowth)
                return;
            // Converting needs a page more than the file has: the disk is "full" for this open.
            pool.writeWithoutTransaction([](SQLite::Connection& c) {
                const auto pages = c.fetchInteger("PRAGMA page_count").value();
                c.execute("PRAGMA max_page_count = " + std::to_string(pages));
            });
        });
    auto pool = run([&] { return manager->globalPool(); });
    auto autoVacuum = [](SQLite::Pool& p) {
        return p.writeWithoutTransaction(
            [](SQLite::Connection& c) { return c.fetchInteger("PRAGMA auto_vacuum"); });
    };
    EXPECT_EQ(autoVacuum(*pool), 0);  // the open still succeeded

    *limitGrowth = false;
    pool.reset();
    auto fresh = std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(folder.path()),
                                                   [](DatabaseTier, SQLite::Pool&) {});
    EXPECT_EQ(autoVacuum(*run([&] { return fresh->globalPool(); })), 2);
}

TEST(DatabaseManager, OpensAndMigratesTheThreeTiersAndLogsTheSchemaCheck) {
    TemporaryFolder folder;
    TembraLogger::installFileSink(
        std::make_shared<RollingFileLogSink>(folder.path() / "logs", "tembra"));
    const auto host = std::make_shared<FolderHost>(folder.path());
    {
        auto manager = std::make_shared<DatabaseManager>(host);
        run([&] { return manager->globalPool(); });
        run([&] { return manager->accountPool(identity("acct")); });
        run([&] { return manager->sourcePool(identity("acct"), "google:ada"); });
    }
    auto reopened = std::make_shared<DatabaseManager>(host);
    auto account = run([&] { return reopened->accountPool(identity("acct")); });
    Async::blockOn([] { return TembraLogger::flush(); });

    const std::string log = readFile(folder.path() / "logs" / "tembra.log");
    for (const std::string line :
         {"[info] [data] schema check tier=global registered=3 applied=0 skew=superset",
          "[info] [db] opened tembra.global pool",
          "[info] [data] schema check tier=account registered=41 applied=0 skew=superset",
          "[info] [db] opened tembra.account pool",
          "[info] [data] schema check tier=source registered=4 applied=0 skew=superset",
          "[info] [db] opened tembra.source pool",
          "[info] [data] schema check tier=account registered=41 applied=41 skew=none"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    account->writeWithoutTransaction([](SQLite::Connection& c) {
        EXPECT_EQ(c.fetchInteger("PRAGMA auto_vacuum"), 2);
        EXPECT_EQ(c.fetchText("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(c.fetchInteger("SELECT count(*) FROM sqlite_master WHERE name = 'segment_fts'"),
                  1);
    });
}
