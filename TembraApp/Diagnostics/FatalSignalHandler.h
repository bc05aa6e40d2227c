#pragma once

#include <array>
#include <csignal>
#include <filesystem>
#include <string_view>

namespace TembraApp {

// Our own crash handler: on a fatal signal it leaves a small JSON file behind,
// "pending-crash-<pid>.json" in the folder given at installation, and lets the signal end the
// process as it would have. The next launch collects the file (LinuxCrashReporter).
//
// The file holds "signal", "timeMs" (milliseconds since 1970), "buildSHA", "appVersion" and
// "callStackTree": {"callStacks": [{"threadAttributed": true, "frames": [{"address": N}, ...]}]},
// the crashing thread's return addresses as raw numbers.
class FatalSignalHandler {
  public:
    static constexpr std::array<int, 6> handledSignals = {SIGSEGV, SIGBUS,  SIGILL,
                                                          SIGFPE,  SIGABRT, SIGTRAP};
    static constexpr std::string_view pendingFilePrefix = "pending-crash-";
    static constexpr std::string_view pendingFileSuffix = ".json";

    // Prepares everything the handler needs (the folder, the file's fixed text, an alternate
    // signal stack for the calling thread so that a stack overflow can still be reported) and
    // installs it for the handled signals. Meant to be called once, early, on the main thread.
    static void install(const std::filesystem::path& pendingDirectory, std::string_view buildSHA,
                        std::string_view appVersion);

    static bool isPendingCrashFileName(std::string_view fileName);
};

}  // namespace TembraApp
