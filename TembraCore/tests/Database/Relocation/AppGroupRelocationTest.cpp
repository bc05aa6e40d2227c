#include <gtest/gtest.h>

#include "TembraCore/Database/Relocation/AppGroupRelocation.h"
#include "TembraCore/tests/Database/Relocation/RelocationTestSupport.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace {

constexpr const char* flag = "app_group_relocated";

// An old root holding a global database (with its persistent "-wal" and "-shm"), a marker
// preference and one account folder.
void makeOldRoot(const fs::path& root, const std::string& marker) {
    auto queue = openGlobal(root);
    setPref(*queue, "marker", marker, 1);
    fs::create_directories(root / "accounts" / "abc");
    writeFile(root / "accounts" / "abc" / "tembra.sqlite", "account");
}

std::optional<std::string> markerIn(const fs::path& database) {
    auto queue = RelocationSupport::openQueue(database, "tembra.test");
    return queue->read([](SQLite::Connection& db) {
        return db.fetchText("SELECT value FROM app_prefs WHERE key = 'marker'");
    });
}

}  // namespace

TEST(AppGroupRelocation, MovesEveryEntryWithItsCompanionsAndWritesTheFlagOnce) {
    TemporaryFolder folder;
    const auto oldRoot = folder.path() / "old";
    const auto newRoot = folder.path() / "new";
    makeOldRoot(oldRoot, "old");
    ASSERT_TRUE(fs::exists(oldRoot / "global.sqlite-wal"));
    writeFile(oldRoot / ".hidden", "h");

    EXPECT_TRUE(AppGroupRelocation::run(oldRoot, newRoot));

    for (const char* name : {"global.sqlite-wal", "global.sqlite-shm", ".hidden"})
        EXPECT_TRUE(fs::exists(newRoot / name)) << name;
    EXPECT_EQ(readFile(newRoot / "accounts" / "abc" / "tembra.sqlite"), "account");
    EXPECT_TRUE(fs::is_empty(oldRoot));
    EXPECT_EQ(markerIn(newRoot / "global.sqlite"), "old");
    EXPECT_EQ(pref(newRoot, flag), "1");

    // Done: a later launch leaves a new old-root entry where it is.
    writeFile(oldRoot / "late", "x");
    EXPECT_TRUE(AppGroupRelocation::run(oldRoot, newRoot));
    EXPECT_TRUE(fs::exists(oldRoot / "late"));
    EXPECT_FALSE(fs::exists(newRoot / "late"));
}

TEST(AppGroupRelocation, SetsATakenNameAsideWithItsCompanionsAndStaysPendingUntilItIsCarriedOver) {
    TemporaryFolder folder;
    const auto oldRoot = folder.path() / "old";
    const auto newRoot = folder.path() / "new";
    makeOldRoot(oldRoot, "old");
    setPref(*openGlobal(newRoot), "marker", "new", 1);
    // A lone companion whose database is not in the old root must not land beside the new one.
    fs::create_directories(oldRoot / "sub");
    writeFile(oldRoot / "other.sqlite-wal", "stray");
    writeFile(newRoot / "other.sqlite", "current");

    EXPECT_TRUE(AppGroupRelocation::run(oldRoot, newRoot));

    EXPECT_EQ(pref(newRoot, flag), std::nullopt);
    EXPECT_EQ(markerIn(newRoot / "global.sqlite"), "new");
    EXPECT_FALSE(fs::exists(newRoot / "other.sqlite-wal"));
    EXPECT_TRUE(fs::exists(newRoot / "accounts" / "abc"));
    std::string setAsideBase;
    for (const auto& entry : fs::directory_iterator(oldRoot)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("global.sqlite.set-aside-") && !name.ends_with("-wal") &&
            !name.ends_with("-shm"))
            setAsideBase = name;
    }
    ASSERT_FALSE(setAsideBase.empty());
    EXPECT_TRUE(fs::exists(oldRoot / (setAsideBase + "-wal")));
    EXPECT_TRUE(fs::exists(oldRoot / (setAsideBase + "-shm")));

    // The next launch carries the set-aside entries over under their new names and completes.
    EXPECT_TRUE(AppGroupRelocation::run(oldRoot, newRoot));
    EXPECT_EQ(pref(newRoot, flag), "1");
    EXPECT_EQ(markerIn(newRoot / setAsideBase), "old");
    EXPECT_TRUE(fs::exists(newRoot / (setAsideBase + "-wal")));
    EXPECT_EQ(markerIn(newRoot / "global.sqlite"), "new");
    EXPECT_EQ(readFile(newRoot / "other.sqlite"), "current");
    EXPECT_TRUE(fs::is_empty(oldRoot));
}

TEST(AppGroupRelocation, EmptiesAnOldRootNestedInTheCurrentOneIntoItsParent) {
    TemporaryFolder folder;
    const auto dataRoot = folder.path() / "Tembra";
    const auto legacyRoot = dataRoot / "Tembra";
    makeOldRoot(legacyRoot, "old");
    // An entry named like the old root itself: its destination is the old root.
    fs::create_directories(legacyRoot / "Tembra");
    writeFile(legacyRoot / "Tembra" / "keep", "k");

    EXPECT_TRUE(AppGroupRelocation::run(legacyRoot, dataRoot));
    EXPECT_EQ(markerIn(dataRoot / "global.sqlite"), "old");
    EXPECT_TRUE(fs::exists(dataRoot / "accounts" / "abc"));
    EXPECT_EQ(pref(dataRoot, flag), std::nullopt);

    EXPECT_TRUE(AppGroupRelocation::run(legacyRoot, dataRoot));
    EXPECT_EQ(pref(dataRoot, flag), "1");
    EXPECT_FALSE(fs::exists(legacyRoot));
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(dataRoot)) {
        if (entry.path().filename().string().starts_with("Tembra.set-aside-"))
            kept = readFile(entry.path() / "keep") == "k";
    }
    EXPECT_TRUE(kept);
}

TEST(AppGroupRelocation, WithNothingToMoveStillCreatesTheRootAndWritesTheFlag) {
    struct Case {
        const char* name;
        bool sameFolder;
    };
    for (const Case& c : {Case{"missing old root", false}, Case{"same folder", true}}) {
        TemporaryFolder folder;
        const auto newRoot = folder.path() / "new";
        const auto oldRoot = c.sameFolder ? folder.path() / "new" / "." : folder.path() / "none";
        EXPECT_TRUE(AppGroupRelocation::run(oldRoot, newRoot)) << c.name;
        EXPECT_EQ(pref(newRoot, flag), "1") << c.name;
    }
}

TEST(AppGroupRelocation, AnUnreadableGlobalDatabaseFailsAtTheFlagCheckAndIsLogged) {
    LogCapture log;
    TemporaryFolder folder;
    const auto newRoot = folder.path() / "new";
    fs::create_directories(newRoot);
    writeFile(newRoot / "global.sqlite", std::string(4096, 'x'));
    fs::create_directories(folder.path() / "old");
    writeFile(folder.path() / "old" / "kept", "k");

    EXPECT_FALSE(AppGroupRelocation::run(folder.path() / "old", newRoot));
    EXPECT_TRUE(fs::exists(folder.path() / "old" / "kept"));
    EXPECT_NE(log.text().find("app-group relocation failed — will retry next launch: type="),
              std::string::npos);
}
