#include "TembraApp/Shell/DuplicateInstanceGuard.h"

#include "TembraCore/Logging/TembraLogger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TembraApp {

using TembraCore::DuplicateInstancePolicy;
using TembraCore::DuplicateInstanceVerdict;
using TembraCore::RunningInstance;

namespace {

constexpr const char* testHostVariable = "XCTestConfigurationFilePath";

const TembraCore::TembraLogger& appLog() {
    return TembraCore::TembraLogger::app();
}

std::optional<std::int32_t> parsePid(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold blanks and
// parentheses; the first is the state (field 3).
std::optional<std::vector<std::string>> procStatFields(std::int32_t pid) {
    const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(stat.substr(nameEnd + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    if (fields.empty()) {
        return std::nullopt;
    }
    return fields;
}

// A process that cannot be found, or that has ended but not been reaped yet, has exited.
bool hasExited(std::int32_t pid) {
    if (pid <= 0) {
        return true;
    }
    const auto fields = procStatFields(pid);
    return !fields || (*fields)[0] == "Z" || (*fields)[0] == "X";
}

std::optional<std::chrono::system_clock::time_point> bootTime() {
    std::ifstream in("/proc/stat");
    for (std::string key; in >> key;) {
        if (key == "btime") {
            long long seconds = 0;
            if (in >> seconds) {
                return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
            }
            return std::nullopt;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> launchTime(std::int32_t pid) {
    constexpr std::size_t startTimeIndex = 22 - 3;  // field 22, counted from the state field
    const auto fields = procStatFields(pid);
    const auto boot = bootTime();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!fields || fields->size() <= startTimeIndex || !boot || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    unsigned long long ticks = 0;
    const std::string& text = (*fields)[startTimeIndex];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const auto sinceBoot = std::chrono::microseconds(ticks * 1'000'000ULL / ticksPerSecond);
    return *boot + std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceBoot);
}

RunningInstance runningInstance(std::int32_t pid) {
    RunningInstance instance{pid, std::nullopt, std::nullopt};
    if (pid <= 0) {
        return instance;
    }
    instance.launchedAt = launchTime(pid);
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (!error) {
        instance.bundleURL = std::move(executable);
    }
    return instance;
}

std::optional<std::int32_t> readHolderPid(int fd) {
    char buffer[32];
    const ssize_t count = pread(fd, buffer, sizeof buffer, 0);
    if (count <= 0) {
        return std::nullopt;
    }
    return parsePid(std::string_view(buffer, static_cast<std::size_t>(count)));
}

void writeOwnPid(int fd, std::int32_t pid) {
    const std::string text = std::to_string(pid) + "\n";
    if (ftruncate(fd, 0) != 0) {
        return;
    }
    (void)!pwrite(fd, text.data(), text.size(), 0);
}

// Creates the folder and any missing parents, private to the user.
bool makePrivateDirectories(const std::filesystem::path& directory) {
    std::filesystem::path prefix;
    for (const auto& component : directory) {
        prefix /= component;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string yieldLine(const RunningInstance& instance) {
    const std::string path = instance.bundleURL ? instance.bundleURL->string() : "unknown path";
    return "duplicate instance: Tembra is already running (pid " + std::to_string(instance.pid) +
           ", " + path + "); yielding";
}

void logLockUnavailable(int error) {
    appLog().warn("duplicate instance: instance lock unavailable (errno " + std::to_string(error) +
                  "); the rule does not run");
}

}  // namespace

DuplicateInstanceGuard::DuplicateInstanceGuard(std::filesystem::path fallbackDirectory)
    : DuplicateInstanceGuard(std::move(fallbackDirectory), Timing{}) {}

DuplicateInstanceGuard::DuplicateInstanceGuard(std::filesystem::path fallbackDirectory,
                                               Timing timing)
    : fallbackDirectory_(std::move(fallbackDirectory)), timing_(timing) {}

DuplicateInstanceGuard::~DuplicateInstanceGuard() {
    closeLockFile();
}

std::filesystem::path DuplicateInstanceGuard::lockFilePath() const {
    // Only an absolute runtime folder is valid; anything else counts as unset.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && std::filesystem::path(runtime).is_absolute()) {
        return std::filesystem::path(runtime) / "Tembra" / "instance.lock";
    }
    return fallbackDirectory_ / "instance.lock";
}

DuplicateInstanceVerdict DuplicateInstanceGuard::run(
    const std::optional<TembraCore::RelocationHandoff>& handoff) {
    if (std::getenv(testHostVariable)) {
        appLog().info("duplicate instance: test host; the rule does not run");
        return DuplicateInstanceVerdict::proceed();
    }
    if (!openLockFile()) {
        logLockUnavailable(errno);
        return DuplicateInstanceVerdict::proceed();
    }

    const std::int32_t ownPid = getpid();
    const std::optional<std::int32_t> quittingPid =
        handoff ? std::optional(handoff->fromPid) : std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timing_.handoffCeiling;
    std::optional<std::int32_t> holder;
    std::optional<std::int32_t> excused;
    for (;;) {
        switch (tryLock()) {
            case LockAttempt::acquired:
                writeOwnPid(lockFd_, ownPid);
                return DuplicateInstanceVerdict::proceed();
            case LockAttempt::failed:
                logLockUnavailable(errno);
                closeLockFile();
                return DuplicateInstanceVerdict::proceed();
            case LockAttempt::heldElsewhere:
                break;
        }
        // A holder that has just taken the lock may not have written its pid yet (the file may
        // still name an earlier, dead holder); the copy that moved us is waited for until it
        // has quit. Any other live holder settles the question at once.
        holder = readHolderPid(lockFd_);
        const bool identified = holder && *holder != ownPid && !hasExited(*holder);
        // The copy that moved us is excused only once it has really quit.
        excused = quittingPid && hasExited(*quittingPid) ? quittingPid : std::nullopt;
        if ((identified && holder != quittingPid) || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(timing_.pollInterval);
    }
    closeLockFile();

    const auto verdict =
        DuplicateInstancePolicy::verdict(ownPid, {runningInstance(holder.value_or(0))}, excused);
    if (verdict.yieldTo) {
        appLog().info(yieldLine(*verdict.yieldTo));
    }
    return verdict;
}

bool DuplicateInstanceGuard::openLockFile() {
    const auto path = lockFilePath();
    if (!makePrivateDirectories(path.parent_path())) {
        return false;
    }
    lockFd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return lockFd_ >= 0;
}

DuplicateInstanceGuard::LockAttempt DuplicateInstanceGuard::tryLock() {
    for (;;) {
        if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            return LockAttempt::acquired;
        }
        if (errno == EWOULDBLOCK) {
            return LockAttempt::heldElsewhere;
        }
        if (errno != EINTR) {
            return LockAttempt::failed;
        }
    }
}

void DuplicateInstanceGuard::closeLockFile() {
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace TembraApp
