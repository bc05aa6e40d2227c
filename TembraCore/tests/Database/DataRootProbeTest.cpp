#include "TembraCore/Database/DataRootProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore {
namespace {

namespace fs = std::filesystem;
using Testing::permissionBits;
using Testing::TemporaryFolder;
using Testing::writeFile;

bool isEmptyFolder(const fs::path& folder) {
    return fs::is_directory(folder) && fs::is_empty(folder);
}

std::string labelOf(const DataRootProbe::Outcome& outcome) {
    const auto* unwritable = std::get_if<DataRootProbe::Unwritable>(&outcome);
    return unwritable ? unwritable->label : "";
}

TEST(DataRootProbe, CreatesAMissingRootOwnerOnlyAndLeavesNoProbeBehind) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "share" / "Tembra";
    EXPECT_EQ(DataRootProbe::probe(root), DataRootProbe::Outcome(DataRootProbe::Writable{}));
    EXPECT_TRUE(isEmptyFolder(root));
    EXPECT_EQ(permissionBits(root), 0700u);
    EXPECT_EQ(permissionBits(folder.path() / "share"), 0700u);

    // An existing root is fine, and probing again leaves it as it was.
    writeFile(root / "global.sqlite", "x");
    EXPECT_EQ(DataRootProbe::probe(root), DataRootProbe::Outcome(DataRootProbe::Writable{}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST(DataRootProbe, ReportsARootTakenByARegularFile) {
    TemporaryFolder folder;
    const fs::path taken = folder.path() / "Tembra";
    writeFile(taken, "not a folder");
    const fs::path cases[] = {taken, taken / "below"};
    for (const auto& root : cases) {
        SCOPED_TRACE(root);
        const auto label = labelOf(DataRootProbe::probe(root));
        EXPECT_TRUE(label.starts_with("type=filesystem_error ")) << label;
        EXPECT_NE(label.find(" errno="), std::string::npos) << label;
    }
    EXPECT_EQ(Testing::readFile(taken), "not a folder");
}

TEST(DataRootProbe, ReportsARootWhereNoFileMayBeCreated) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    TemporaryFolder folder;
    const fs::path root = folder.path() / "Tembra";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    const auto label = labelOf(DataRootProbe::probe(root));
    fs::permissions(root, fs::perms::owner_all);
    EXPECT_NE(label.find("errno=13"), std::string::npos) << label;
    EXPECT_TRUE(isEmptyFolder(root));
}

TEST(DataRootProbe, StartupErrorNamesTheStorageProblemWhenThereIsOne) {
    const TembraError storage(TembraError::DataProblem::dataRootUnavailable);
    const TembraError provider(TembraError::Auth::providerUnavailable);
    const std::tuple<bool, std::int64_t, TembraError> cases[] = {
        {true, 0, storage},   {false, 1, storage},   {true, 3, storage},
        {false, 0, provider}, {false, -1, provider},
    };
    for (const auto& [probeFailed, failedLegs, expected] : cases) {
        EXPECT_EQ(DataRootProbe::startupError(probeFailed, failedLegs), expected)
            << probeFailed << " " << failedLegs;
    }
}

}  // namespace
}  // namespace TembraCore
