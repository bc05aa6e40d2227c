#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "TembraCore/tests/Support/TemporaryFolder.h"

using TembraCore::Testing::readFile;
using TembraCore::Testing::TemporaryFolder;

namespace {

// How many times the log says the main window was shown (it is written once the log file exists).
std::size_t windowsShown(const std::filesystem::path& log) {
    if (!std::filesystem::exists(log))
        return 0;
    const std::string text = readFile(log);
    std::size_t count = 0;
    for (auto at = text.find("shell.window shown"); at != std::string::npos;
         at = text.find("shell.window shown", at + 1))
        ++count;
    return count;
}

// Starts the real executable with a home of its own, as a user would, on the offscreen display;
// once its main window is shown, asks it to end as a logout does and returns its exit status.
int launch(const TemporaryFolder& home) {
    std::filesystem::create_directories(home.path() / "run");
    const auto log = home.path() / ".local" / "state" / "Tembra" / "tembra.log";
    const std::size_t windowsBefore = windowsShown(log);
    const std::string homeVariable = "HOME=" + home.path().string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + (home.path() / "run").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::freopen("/dev/null", "w", stderr);
        char* const environment[] = {const_cast<char*>(homeVariable.c_str()),
                                     const_cast<char*>(runtime.c_str()),
                                     const_cast<char*>("QT_QPA_PLATFORM=offscreen"), nullptr};
        char* const argv[] = {const_cast<char*>(TEMBRA_EXECUTABLE), nullptr};
        ::execve(TEMBRA_EXECUTABLE, argv, environment);
        ::_exit(127);
    }
    // Generous: the window opens after the bundled fonts load, on a machine that may be busy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (windowsShown(log) == windowsBefore && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? 100 + WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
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

// Each run opens the main window and ends in order when asked to, so the next run finds a clean
// previous exit.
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
    const std::regex launching(R"(TembraApp launching, core 0\.0\.1, channel (direct|appstore))");
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(std::regex_match(lines[2 * run], launching)) << lines[2 * run];
    EXPECT_EQ(lines[1], "previous exit: unknown (first launch)");
    EXPECT_EQ(lines[3], "previous exit: clean");
    EXPECT_EQ(lines[5], "previous exit: NOT clean (no stop marker)");
    EXPECT_EQ(readFile(logs / "exit-disposition"), "clean");
    EXPECT_EQ(TembraCore::Testing::permissionBits(logs / "tembra.log"), 0600u);
    EXPECT_EQ(windowsShown(logs / "tembra.log"), 3u);
}
