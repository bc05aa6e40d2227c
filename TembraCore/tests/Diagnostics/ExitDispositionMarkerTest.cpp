#include <gtest/gtest.h>

#include <optional>

#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TembraCore/Diagnostics/ExitDispositionMarker.h"

namespace TembraCore {
namespace {

using Testing::TemporaryFolder;
using Testing::permissionBits;
using Testing::readFile;
using Testing::writeFile;
using PreviousExit = ExitDispositionMarker::PreviousExit;

TEST(ExitDispositionMarkerTest, JudgesPreviousRunFromMarkerContent) {
    struct Case {
        const char* name;
        std::optional<std::string> content;
        PreviousExit expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, PreviousExit::firstLaunch},
        {"clean", "clean", PreviousExit::clean},
        {"clean with line break", "clean\n", PreviousExit::notClean},
        {"clean with blank", " clean", PreviousExit::notClean},
        {"other case", "Clean", PreviousExit::notClean},
        {"empty", "", PreviousExit::notClean},
        {"running", "running", PreviousExit::notClean},
        {"not UTF-8", "\xff\xfe", PreviousExit::notClean},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const ExitDispositionMarker marker(folder.path());
        if (c.content)
            writeFile(marker.markerURL(), *c.content);

        EXPECT_EQ(marker.beginRun(), c.expected) << c.name;
        EXPECT_EQ(readFile(marker.markerURL()), "running") << c.name;
    }
}

TEST(ExitDispositionMarkerTest, RunsMoveThroughRunningAndClean) {
    TemporaryFolder folder;
    const ExitDispositionMarker marker(folder.path());
    EXPECT_EQ(marker.markerURL(), folder.path() / "exit-disposition");

    EXPECT_EQ(marker.beginRun(), PreviousExit::firstLaunch);
    EXPECT_EQ(marker.beginRun(), PreviousExit::notClean);
    marker.markClean();
    EXPECT_EQ(readFile(marker.markerURL()), "clean");

    // A second marker on the same folder (the delegate's) sees the same file.
    EXPECT_EQ(ExitDispositionMarker(folder.path()).beginRun(), PreviousExit::clean);
    EXPECT_EQ(marker.beginRun(), PreviousExit::notClean);
}

TEST(ExitDispositionMarkerTest, MarkCleanCreatesPrivateFolderAndFileWithoutLeftovers) {
    TemporaryFolder folder;
    const auto logs = folder.path() / "state" / "Tembra";
    const ExitDispositionMarker marker(logs);

    marker.markClean();

    EXPECT_EQ(readFile(marker.markerURL()), "clean");
    EXPECT_EQ(permissionBits(folder.path() / "state"), 0700u);
    EXPECT_EQ(permissionBits(logs), 0700u);
    EXPECT_EQ(permissionBits(marker.markerURL()), 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ExitDispositionMarkerTest, UnusableFolderNeverFailsAndReadsAsFirstLaunch) {
    TemporaryFolder folder;
    // A plain file where the log folder should be: nothing can be created below it.
    writeFile(folder.path() / "Tembra", "not a folder");
    const ExitDispositionMarker blocked(folder.path() / "Tembra");
    EXPECT_EQ(blocked.beginRun(), PreviousExit::firstLaunch);
    EXPECT_NO_THROW(blocked.markClean());
    EXPECT_EQ(blocked.beginRun(), PreviousExit::firstLaunch);

    // A folder where the marker file should be cannot be read: also a first launch.
    std::filesystem::create_directories(folder.path() / "other" / "exit-disposition");
    EXPECT_EQ(ExitDispositionMarker(folder.path() / "other").beginRun(), PreviousExit::firstLaunch);
}

TEST(ExitDispositionMarkerTest, LogTextsNameEachVerdict) {
    EXPECT_EQ(logText(PreviousExit::firstLaunch), "unknown (first launch)");
    EXPECT_EQ(logText(PreviousExit::clean), "clean");
    EXPECT_EQ(logText(PreviousExit::notClean), "NOT clean (no stop marker)");
}

}  // namespace
}  // namespace TembraCore
