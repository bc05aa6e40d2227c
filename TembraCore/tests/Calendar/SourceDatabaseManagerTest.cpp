#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace source_database_manager_test {

using namespace TembraCore;
namespace fs = std::filesystem;

const std::string source = "google-sub-9";

struct SourceCacheHarness {
    Testing::TemporaryFolder folder;
    std::shared_ptr<DatabaseManager> databases =
        std::make_shared<DatabaseManager>(std::make_shared<Testing::FolderHost>(folder.path()));
    IdentityContext identity{"account-1", "user-1",    "user-1", "google",
                             "device-1",  "install-1", "owner"};
    std::shared_ptr<SourceDatabaseManager> manager =
        std::make_shared<SourceDatabaseManager>(databases, identity);

    fs::path cacheFile() const { return databases->sourceDatabaseURL("account-1", source); }
    SourceRepositories open() {
        return Async::blockOn([this] { return manager->repositories(source); });
    }
    void deleteCache() {
        Async::blockOn([this] { return manager->deleteCache(source); });
    }
};

}  // namespace source_database_manager_test

TEST(SourceDatabaseManager, OpensOneMigratedCachePerSourceAtItsHashedPath) {
    using namespace source_database_manager_test;
    SourceCacheHarness harness;
    const auto first = harness.open();
    const auto events = Async::blockOn([&] { return harness.manager->eventRepository(source); });
    EXPECT_EQ(first.events->pool(), first.syncState->pool());
    EXPECT_EQ(events->pool(), first.events->pool());
    EXPECT_EQ(harness.manager->openSourceSubs(), std::set<std::string>{source});

    const auto file = harness.cacheFile();
    EXPECT_EQ(file, harness.folder.path() / "Tembra" / "accounts" / shortSHA256Hex("account-1") /
                        "sources" / (shortSHA256Hex(source) + ".sqlite"));
    EXPECT_EQ(first.events->pool()->path(), file);
    EXPECT_EQ(file.string().find(source), std::string::npos);
    first.syncState->insert({source, "t1", 1, std::nullopt});
    EXPECT_EQ(first.syncState->state(source)->syncToken, "t1");
    EXPECT_EQ(first.events->countEvents(source), 0);

    // Closing forgets the source and keeps the file; reopening finds the stored state.
    Async::blockOn([&] { return harness.manager->close(source); });
    EXPECT_TRUE(harness.manager->openSourceSubs().empty());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(harness.open().syncState->state(source)->syncToken, "t1");
}

TEST(SourceDatabaseManager, DeletingACacheRemovesItsFilesAndTheNextOpenStartsEmpty) {
    using namespace source_database_manager_test;
    SourceCacheHarness harness;
    Testing::LogCapture logs;
    harness.open().syncState->insert({source, "t1", 1, std::nullopt});
    harness.deleteCache();
    EXPECT_TRUE(harness.manager->openSourceSubs().empty());
    EXPECT_FALSE(fs::exists(harness.cacheFile()));
    EXPECT_FALSE(fs::exists(harness.cacheFile().string() + "-wal"));

    // A fresh cache has no sync state, so its next pass is a full one.
    EXPECT_EQ(harness.open().syncState->state(source), std::nullopt);
    EXPECT_TRUE(fs::exists(harness.cacheFile()));

    // Files that never existed are no failure.
    SourceCacheHarness empty;
    empty.deleteCache();
    EXPECT_NE(logs.text().find("deleted source cache"), std::string::npos);
}

TEST(SourceDatabaseManager, AFileThatCannotBeRemovedIsAnErrorAndTheSourceStaysOpen) {
    using namespace source_database_manager_test;
    SourceCacheHarness harness;
    harness.open();
    // A directory in place of the write-ahead log cannot be removed as a file.
    const fs::path wal = harness.cacheFile().string() + "-wal";
    fs::remove(wal);
    fs::create_directories(fs::path(wal) / "inside");
    EXPECT_THROW(harness.deleteCache(), TembraDatabaseError);
    EXPECT_EQ(harness.manager->openSourceSubs(), std::set<std::string>{source});
}
