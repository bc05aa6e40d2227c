#pragma once

#include "TembraCore/Install/DuplicateInstancePolicy.h"
#include "TembraCore/Install/RelocationHandoff.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace TembraApp {

// Lets only one copy of Tembra run for a user. The copy that runs holds an exclusive lock on
// "instance.lock" in the user's runtime folder for its whole life and writes its pid into the
// file; a copy that cannot take the lock gives way to the holder. The lock, not a listing of
// processes, decides, so two copies started together never both give way.
class DuplicateInstanceGuard {
  public:
    struct Timing {
        // How long a copy relaunched after a move waits for the copy that moved it to quit.
        std::chrono::steady_clock::duration handoffCeiling = std::chrono::seconds(15);
        std::chrono::steady_clock::duration pollInterval = std::chrono::milliseconds(250);
    };

    // `fallbackDirectory` holds the lock file when XDG_RUNTIME_DIR is unset.
    explicit DuplicateInstanceGuard(std::filesystem::path fallbackDirectory);
    DuplicateInstanceGuard(std::filesystem::path fallbackDirectory, Timing timing);
    ~DuplicateInstanceGuard();

    DuplicateInstanceGuard(const DuplicateInstanceGuard&) = delete;
    DuplicateInstanceGuard& operator=(const DuplicateInstanceGuard&) = delete;

    // Settles, once, whether this copy may run. Call it before the exit marker or the log file is
    // touched. On `proceed` the lock stays held until the guard is destroyed, so keep the guard
    // for the life of the process. On `yield` the line naming the other copy has been logged and
    // the caller exits with status 0, leaving the exit marker alone: it belongs to the other copy.
    TembraCore::DuplicateInstanceVerdict run(
        const std::optional<TembraCore::RelocationHandoff>& handoff);

    // "$XDG_RUNTIME_DIR/Tembra/instance.lock", or "instance.lock" in the fallback folder.
    std::filesystem::path lockFilePath() const;

  private:
    enum class LockAttempt { acquired, heldElsewhere, failed };

    bool openLockFile();
    LockAttempt tryLock();
    void closeLockFile();

    std::filesystem::path fallbackDirectory_;
    Timing timing_;
    int lockFd_ = -1;
};

}  // namespace TembraApp
