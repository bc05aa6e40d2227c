#include "Sonarith/Logging/AppLogger.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>

namespace Sonarith {

namespace {

struct LoggerGlobals {
    std::shared_mutex mutex;
    AppLogger::Sink sink;
    std::string subsystem = "com.velamund";
    std::atomic<int> consoleDescriptor{STDERR_FILENO};
};

LoggerGlobals& loggerGlobals() {
    static LoggerGlobals globals;
    return globals;
}

const char* consoleWord(AppLogger::Level level) {
    switch (level) {
        case AppLogger::Level::warning:
            return "WARN";
        case AppLogger::Level::error:
            return "ERROR";
        case AppLogger::Level::fault:
            return "FAULT";
        default:
            return nullptr;
    }
}

std::string localClockTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(milliseconds));
    return text;
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 5)
        return std::nullopt;
    return static_cast<Level>(rawValue);
}

void AppLogger::setSink(Sink sink) {
    auto& globals = loggerGlobals();
    std::unique_lock lock(globals.mutex);
    globals.sink = std::move(sink);
}

std::string AppLogger::defaultSubsystem() {
    auto& globals = loggerGlobals();
    std::shared_lock lock(globals.mutex);
    return globals.subsystem;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
    auto& globals = loggerGlobals();
    std::unique_lock lock(globals.mutex);
    globals.subsystem = std::move(subsystem);
}

AppLogger::AppLogger(std::string category)
    : subsystem_(defaultSubsystem()), category_(std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::optional<std::string> AppLogger::consoleLine(Level level, const std::string& category,
                                                  const std::string& message) {
    const char* word = consoleWord(level);
    if (word == nullptr)
        return std::nullopt;
    return "[" + localClockTime() + "] [" + word + "] [Sonarith." + category + "] " + message +
           "\n";
}

void AppLogger::setConsoleDescriptorForTesting(int descriptor) {
    loggerGlobals().consoleDescriptor.store(descriptor);
}

void AppLogger::log(Level level, const std::string& message) const {
    auto& globals = loggerGlobals();
    Sink sink;
    {
        std::shared_lock lock(globals.mutex);
        sink = globals.sink;
    }
    if (sink)
        sink(level, subsystem_, category_, message);
    const auto line = consoleLine(level, category_, message);
    if (!line)
        return;
    // One write per line, so lines of different threads never interleave within a line.
    const ssize_t written = ::write(globals.consoleDescriptor.load(), line->data(), line->size());
    if (written < 0) {
        const std::string failure =
            std::string("Failed to write to stderr: ") + std::strerror(errno) + "\n";
        std::fwrite(failure.data(), 1, failure.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace Sonarith
