#include "TembraApp/Shell/ApplicationEntry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>

#include <TembraBuildInfo.h>

#include "Platform/Async/Spawn.h"
#include "Platform/UI/Text.h"
#include "TembraApp/Diagnostics/EngineLogRoute.h"
#include "TembraApp/Diagnostics/LinuxCrashReporter.h"
#include "TembraApp/Shell/DuplicateInstanceGuard.h"
#include "TembraApp/Shell/InfoPlist.h"
#include "TembraApp/Shell/LinuxHostEnvironment.h"
#include "TembraApp/Shell/MainWindow.h"
#include "TembraCore/Build/BuildChannel.h"
#include "TembraCore/Build/BuildStamp.h"
#include "TembraCore/Diagnostics/ExitDispositionMarker.h"
#include "TembraCore/Diagnostics/LoggingCrashReporter.h"
#include "TembraCore/Install/RelocationHandoff.h"
#include "TembraCore/Logging/RollingFileLogSink.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraCore/Version.h"

namespace TembraApp {

using namespace TembraCore;
namespace fs = std::filesystem;

namespace application_entry_detail {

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

// Where Qt can draw: the X11 plugin is preferred (XWayland under a Wayland session) so that panels
// can be placed; a session without any display has nowhere to open the window.
bool chooseDisplay() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr)
        return true;
    if (std::getenv("DISPLAY") != nullptr) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    return std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// A termination request (a logout, `kill`) ends the run as closing the window does: the event loop
// returns and the stop below runs. The handler only writes to a pipe the event loop watches.
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitOnTermination() {
    if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto notifier = std::make_unique<QSocketNotifier>(terminationPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char drained[16];
        while (::read(terminationPipe[0], drained, sizeof drained) > 0) {
        }
        QApplication::quit();
    });
    return notifier;
}

// Runs the main window until it is closed; the main actor's jobs run on the GUI event loop.
void runMainWindow(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage =
        arguments.empty() ? std::vector<std::string>{"tembra"} : arguments;
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    QApplication application(argc, argv.data());
    UI::loadBundledFonts();
    Async::MainActor::executor().setWakeHandler([] {
        QMetaObject::invokeMethod(
            qApp, [] { Async::MainActor::executor().runPending(); }, Qt::QueuedConnection);
    });
    const auto termination = quitOnTermination();

    auto preferences =
        std::make_shared<DevicePreferences>(DevicePreferences::defaultFile().value_or(
            fs::temp_directory_path() / "tembra-preferences.json"));
    MainWindow window(preferences, TembraDesignSystem::SystemAppearance::read());
    window.show();
    window.followDesktopAppearance();
    QApplication::exec();
    Async::MainActor::executor().setWakeHandler([] {});
}

}  // namespace application_entry_detail

int runApplication(const std::vector<std::string>& arguments) {
    using namespace application_entry_detail;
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

    int status = 0;
    if (chooseDisplay()) {
        runMainWindow(arguments);
    } else {
        TembraLogger::app().error("no display to open the main window on");
        status = 1;
    }

    // No services run yet, so the graceful stop is the log flush; then the run is marked clean.
    Async::blockOn([] { return TembraLogger::flush(); });
    exitMarker.markClean();
    return status;
}

}  // namespace TembraApp
