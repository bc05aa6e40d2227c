#include "TembraApp/Shell/ApplicationEntry.h"

#include <unistd.h>

#include <TembraBuildInfo.h>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Diagnostics/EngineLogRoute.h"
#include "TembraApp/Diagnostics/LinuxCrashReporter.h"
#include "TembraApp/Shell/DuplicateInstanceGuard.h"
#include "TembraApp/Shell/InfoPlist.h"
#include "TembraApp/Shell/LinuxHostEnvironment.h"
#include "TembraCore/Build/BuildChannel.h"
#include "TembraCore/Build/BuildStamp.h"
#include "TembraCore/Diagnostics/ExitDispositionMarker.h"
#include "TembraCore/Diagnostics/LoggingCrashReporter.h"
#include "TembraCore/Install/RelocationHandoff.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Version.h"

namespace TembraApp {

using namespace TembraCore;
namespace fs = std::filesystem;

namespace {

// Where the instance lock lives when the session has no runtime folder.
fs::path lockFallbackDirectory(const std::optional<LinuxHostEnvironment>& host) {
    if (host)
        return host->cachesDirectory();
    return fs::temp_directory_path() / ("tembra-" + std::to_string(::getuid()));
}

std::string launchLine() {
    const auto channel = resolveBuildChannel(infoPlistString(buildChannelInfoPlistKey));
    return "TembraApp launching, core " + std::string(TembraCore::version) + ", channel " +
           std::string(rawValue(channel));
}

}  // namespace

int runApplication(const std::vector<std::string>& arguments) {
    const auto handoff = RelocationHandoff::fromArguments(arguments);
    const auto host = LinuxHostEnvironment::current();

    // Settled before the exit marker or the log file is touched: a copy that gives way must leave
    // both to the copy that runs.
    DuplicateInstanceGuard guard(lockFallbackDirectory(host));
    if (guard.run(handoff).yieldTo)
        return 0;

    if (!host) {
        // No log folder: the launch line reaches standard error only, and nothing is kept.
        TembraLogger::app().info(launchLine());
        return 0;
    }

    const fs::path logs = host->logsDirectory();
    TembraLogger::installFileSink(std::make_shared<RollingFileLogSink>(logs, "tembra"));
    routeEngineLogging();
    routeSpeechPackageLogging();
    TembraLogger::app().info(launchLine());
    const ExitDispositionMarker exitMarker(logs);
    TembraLogger::app().info("previous exit: " + std::string(logText(exitMarker.beginRun())));

    const auto stamp =
        BuildStamp::fromBuildValues(TembraBuildInfo::gitSHA, TembraBuildInfo::gitDirty,
                                    TembraBuildInfo::builtAt, TembraCore::version);
    LinuxCrashReporter crashReporter(std::make_unique<LoggingCrashReporter>(),
                                     DiagnosticPayloadStore(logs), stamp.shortSHA,
                                     std::string(TembraCore::version), logs);
    crashReporter.install();

    // No services run yet, so the graceful stop is the log flush; then the run is marked clean.
    Async::blockOn([] { return TembraLogger::flush(); });
    exitMarker.markClean();
    return 0;
}

}  // namespace TembraApp
