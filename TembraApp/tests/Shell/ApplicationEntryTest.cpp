#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <sstream>

#include "TembraCore/tests/Support/TemporaryFolder.h"

using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;

namespace {

// Starts the real executable with a home of its own, as a user would, and returns its exit status.
int launch(const TemporaryFolder& home) {
    const std::string command = "env -i HOME=" + home.path().string() +
                                " XDG_RUNTIME_DIR=" + (home.path() / "run").string() + " " +
                                TEMBRA_EXECUTABLE + " 2>/dev/null";
    std::filesystem::create_directories(home.path() / "run");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> launchLines(const std::filesystem::path& log) {
    static const std::regex prefix(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z \[info\] \[app\] )");
    std::vector<std::string> lines;
    std::istringstream stream(readFile(log));
    for (std::string line; std::getline(stream, line);) {
        if (std::regex_search(line, prefix))
            lines.push_back(std::regex_replace(line, prefix, ""));
    }
    return lines;
}

}  // namespace

TEST(ApplicationEntry, LogsItsLaunchLinesAndThePreviousExitToTheRollingFile) {
    TemporaryFolder home;
    const auto logs = home.path() / ".local" / "state" / "Tembra";
    ASSERT_EQ(launch(home), 0);
    ASSERT_EQ(launch(home), 0);
    // A run that never stopped in order leaves "running" behind.
    TembraCore::Testing::writeFile(logs / "exit-disposition", "running");
    ASSERT_EQ(launch(home), 0);

    const auto lines = launchLines(logs / "tembra.log");
    ASSERT_EQ(lines.size(), 6u);
    const std::regex launching(
        R"(TembraApp launching, core 0\.0\.1, channel (direct|appstore))");
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(std::regex_match(lines[2 * run], launching)) << lines[2 * run];
    EXPECT_EQ(lines[1], "previous exit: unknown (first launch)");
    EXPECT_EQ(lines[3], "previous exit: clean");
    EXPECT_EQ(lines[5], "previous exit: NOT clean (no stop marker)");
    EXPECT_EQ(readFile(logs / "exit-disposition"), "clean");
    EXPECT_EQ(TembraCore::Testing::permissionBits(logs / "tembra.log"), 0600u);
}
