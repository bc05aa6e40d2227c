#include "TembraApp/Shell/DuplicateInstanceGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TembraApp {
namespace DuplicateInstanceGuardTestCases {

using namespace std::chrono_literals;
using TembraCore::DuplicateInstanceVerdict;
using TembraCore::RelocationHandoff;

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tembra-guard-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_.c_str(), old_->c_str(), 1) : unsetenv(name_.c_str()); }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The descriptor of this process that has the file open, or -1.
int descriptorOf(const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

// What a forked copy reports about its verdict.
struct Outcome {
    bool proceeded = false;
    int yieldPid = 0;
    bool hasLaunchTime = false;
    std::string path;  // "-" when unknown
};

struct CopyPlan {
    std::filesystem::path lockFolder;          // the fallback folder
    std::optional<std::string> runtimeDir;     // XDG_RUNTIME_DIR; unset when absent
    std::optional<RelocationHandoff> handoff;  // the copy's hand-off
    DuplicateInstanceGuard::Timing timing{10s, 10ms};
    bool testHost = false;
    int startSignal = -1;  // a pipe end to wait on for EOF before running, or -1
};

CopyPlan specFor(const std::filesystem::path& lockFolder) {
    CopyPlan plan;
    plan.lockFolder = lockFolder;
    return plan;
}

void waitForEof(int fd) {
    char byte;
    while (read(fd, &byte, 1) > 0 || errno == EINTR) {
    }
}

// Closes every descriptor the child inherited except the standard ones and `keep`, so that the
// pipes of its siblings reach EOF when the test closes them.
void closeInheritedDescriptors(std::vector<int> keep) {
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        open.push_back(std::stoi(entry.path().filename().string()));
    }
    for (int fd : open) {
        if (fd > 2 && std::find(keep.begin(), keep.end(), fd) == keep.end()) {
            close(fd);
        }
    }
}

// A forked copy of the application that runs the guard on its own and reports the verdict; a
// copy that proceeds keeps the lock until it is released.
class Copy {
  public:
    Copy(const CopyPlan& plan, const std::filesystem::path& logFile) : logFile_(logFile) {
        pid_ = fork();
        if (pid_ == 0) {
            runChild(plan);
        }
        results_.closeWrite();
        release_.closeRead();
    }

    ~Copy() {
        release();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    std::optional<Outcome> outcome() {
        if (!line_) {
            line_ = readLine();
        }
        if (line_->empty()) {
            return std::nullopt;
        }
        std::istringstream in(*line_);
        std::string verdict;
        Outcome outcome;
        in >> verdict;
        outcome.proceeded = verdict == "proceed";
        if (!outcome.proceeded) {
            in >> outcome.yieldPid >> outcome.hasLaunchTime >> std::ws;
            std::getline(in, outcome.path);
        }
        return outcome;
    }

    std::string log() const { return readFile(logFile_); }

    void release() { release_.closeWrite(); }

    void reap() {
        release();
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

    void killAndReap() {
        kill(pid_, SIGKILL);
        reap();
    }

    // True once the copy sleeps (it polls the lock between attempts), within a generous bound.
    bool waitUntilSleeping() const {
        for (int i = 0; i < 2000; ++i) {
            const std::string stat = readFile("/proc/" + std::to_string(pid_) + "/stat");
            const auto nameEnd = stat.rfind(')');
            if (nameEnd != std::string::npos && stat.compare(nameEnd + 2, 1, "S") == 0) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

  private:
    [[noreturn]] void runChild(const CopyPlan& plan) {
        closeInheritedDescriptors({results_.write, release_.read, plan.startSignal});
        const int logFd = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(logFd, STDERR_FILENO);
        plan.runtimeDir ? setenv("XDG_RUNTIME_DIR", plan.runtimeDir->c_str(), 1)
                        : unsetenv("XDG_RUNTIME_DIR");
        plan.testHost ? setenv("XCTestConfigurationFilePath", "", 1)
                      : unsetenv("XCTestConfigurationFilePath");
        if (plan.startSignal >= 0) {
            waitForEof(plan.startSignal);
        }
        DuplicateInstanceGuard guard(plan.lockFolder, plan.timing);
        const DuplicateInstanceVerdict verdict = guard.run(plan.handoff);
        std::string line = "proceed\n";
        if (verdict.yieldTo) {
            const auto& other = *verdict.yieldTo;
            line = "yield " + std::to_string(other.pid) + " " + (other.launchedAt ? "1" : "0") +
                   " " + (other.bundleURL ? other.bundleURL->string() : "-") + "\n";
        }
        (void)!write(results_.write, line.data(), line.size());
        if (verdict.isProceed()) {
            waitForEof(release_.read);
        }
        _exit(0);
    }

    std::string readLine() {
        std::string line;
        pollfd ready{results_.read, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 60'000) > 0) {
            char buffer[512];
            const ssize_t count = read(results_.read, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(count));
        }
        return line;
    }

    std::filesystem::path logFile_;
    Pipe results_;
    Pipe release_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<std::string> line_;
};

class DuplicateInstanceGuardTest : public ::testing::Test {
  protected:
    std::filesystem::path logFile(const std::string& name) const { return dir_.path() / name; }
    std::filesystem::path lockFolder() const { return dir_.path() / "locks"; }
    std::string lockContents() const { return readFile(lockFolder() / "instance.lock"); }

    CopyPlan plan() const { return specFor(lockFolder()); }

    TempDir dir_;
};

TEST_F(DuplicateInstanceGuardTest, CopiesLaunchedTogetherLeaveExactlyOneRunning) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempDir folder;
        Pipe start;
        CopyPlan copySpec = specFor(folder.path() / "locks");
        copySpec.startSignal = start.read;
        Copy first(copySpec, folder.path() / "first.log");
        Copy second(copySpec, folder.path() / "second.log");
        start.closeWrite();

        const auto a = first.outcome();
        const auto b = second.outcome();
        ASSERT_TRUE(a && b);
        ASSERT_NE(a->proceeded, b->proceeded) << "both proceeded or both yielded";
        Copy& winner = a->proceeded ? first : second;
        const Outcome& yielded = a->proceeded ? *b : *a;
        EXPECT_EQ(yielded.yieldPid, winner.pid());
        EXPECT_EQ(readFile(folder.path() / "locks" / "instance.lock"),
                  std::to_string(winner.pid()) + "\n");
    }
}

TEST_F(DuplicateInstanceGuardTest, RunningCopyHoldsAPrivateLockAndALaterCopyYieldsToIt) {
    const auto runtimeDir = dir_.path() / "run";
    ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
    ScopedEnv testHost("XCTestConfigurationFilePath", nullptr);
    const auto lockFile = runtimeDir / "Tembra" / "instance.lock";
    {
        DuplicateInstanceGuard guard(lockFolder(), {10s, 10ms});
        EXPECT_EQ(guard.lockFilePath(), lockFile);
        ASSERT_TRUE(guard.run(std::nullopt).isProceed());

        struct stat info {};
        ASSERT_EQ(stat(lockFile.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(readFile(lockFile), std::to_string(getpid()) + "\n");
        const int fd = descriptorOf(lockFile);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

        CopyPlan later = plan();
        later.runtimeDir = runtimeDir.string();
        Copy copy(later, logFile("later.log"));
        const auto outcome = copy.outcome();
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->proceeded);
        EXPECT_EQ(outcome->yieldPid, getpid());
        EXPECT_TRUE(outcome->hasLaunchTime);
        const auto ownExecutable = std::filesystem::read_symlink("/proc/self/exe").string();
        EXPECT_EQ(outcome->path, ownExecutable);
        copy.reap();
        EXPECT_NE(copy.log().find("duplicate instance: Tembra is already running (pid " +
                                  std::to_string(getpid()) + ", " + ownExecutable + "); yielding"),
                  std::string::npos)
            << copy.log();
    }

    // The lock goes with the guard.
    CopyPlan after = plan();
    after.runtimeDir = runtimeDir.string();
    Copy copy(after, logFile("after.log"));
    const auto outcome = copy.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->proceeded);
}

TEST_F(DuplicateInstanceGuardTest, LockOfACopyThatDiedIsFree) {
    Copy dead(plan(), logFile("dead.log"));
    ASSERT_TRUE(dead.outcome() && dead.outcome()->proceeded);
    dead.killAndReap();
    ASSERT_EQ(lockContents(), std::to_string(dead.pid()) + "\n");

    Copy next(plan(), logFile("next.log"));
    ASSERT_TRUE(next.outcome());
    EXPECT_TRUE(next.outcome()->proceeded);
    EXPECT_EQ(lockContents(), std::to_string(next.pid()) + "\n");
}

TEST_F(DuplicateInstanceGuardTest, RelocatedCopyProceedsOnceTheCopyThatMovedItHasQuit) {
    Copy mover(plan(), logFile("mover.log"));
    ASSERT_TRUE(mover.outcome() && mover.outcome()->proceeded);

    CopyPlan relocatedSpec = plan();
    relocatedSpec.handoff = RelocationHandoff{mover.pid(), std::nullopt};
    Copy relocated(relocatedSpec, logFile("relocated.log"));
    EXPECT_TRUE(relocated.waitUntilSleeping());
    mover.release();  // the mover quits; it stays unreaped (a zombie) while the wait goes on

    const auto outcome = relocated.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->proceeded);

    Copy third(plan(), logFile("third.log"));
    ASSERT_TRUE(third.outcome());
    EXPECT_FALSE(third.outcome()->proceeded);
    EXPECT_EQ(third.outcome()->yieldPid, relocated.pid());
}

TEST_F(DuplicateInstanceGuardTest, HandoffExcusesNoCopyThatIsStillRunning) {
    Copy mover(plan(), logFile("mover.log"));
    ASSERT_TRUE(mover.outcome() && mover.outcome()->proceeded);

    struct Case {
        const char* name;
        std::int32_t fromPid;
    };
    const Case cases[] = {
        {"the mover outlives the ceiling", mover.pid()},
        {"the hand-off names another process", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyPlan relocatedSpec = plan();
        relocatedSpec.handoff = RelocationHandoff{c.fromPid, std::nullopt};
        relocatedSpec.timing = {200ms, 10ms};
        Copy relocated(relocatedSpec, logFile("relocated.log"));
        const auto outcome = relocated.outcome();
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->proceeded);
        EXPECT_EQ(outcome->yieldPid, mover.pid());
    }
}

TEST_F(DuplicateInstanceGuardTest, TestHostSkipsTheRule) {
    Copy running(plan(), logFile("running.log"));
    ASSERT_TRUE(running.outcome() && running.outcome()->proceeded);

    CopyPlan hostSpec = plan();
    hostSpec.testHost = true;
    Copy host(hostSpec, logFile("host.log"));
    ASSERT_TRUE(host.outcome());
    EXPECT_TRUE(host.outcome()->proceeded);
    host.reap();
    EXPECT_NE(host.log().find("duplicate instance: test host; the rule does not run"),
              std::string::npos)
        << host.log();
    EXPECT_EQ(lockContents(), std::to_string(running.pid()) + "\n");
}

TEST_F(DuplicateInstanceGuardTest, LockLivesInTheRuntimeFolderOnlyWhenItIsAbsolute) {
    struct Case {
        const char* runtimeDir;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/run/user/1000", "/run/user/1000/Tembra/instance.lock"},
        {nullptr, lockFolder() / "instance.lock"},
        {"", lockFolder() / "instance.lock"},
        {"relative/run", lockFolder() / "instance.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtimeDir ? c.runtimeDir : "(unset)");
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(DuplicateInstanceGuard(lockFolder()).lockFilePath(), c.expected);
    }
}

TEST_F(DuplicateInstanceGuardTest, UnusableLockFolderLetsTheCopyRun) {
    std::ofstream(dir_.path() / "file") << "x";
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv testHost("XCTestConfigurationFilePath", nullptr);
    DuplicateInstanceGuard guard(dir_.path() / "file" / "locks");
    EXPECT_TRUE(guard.run(std::nullopt).isProceed());
}

}  // namespace DuplicateInstanceGuardTestCases
}  // namespace TembraApp
