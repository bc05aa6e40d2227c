#include "TessaronCore/Logging/Logging.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

namespace TessaronCore {

namespace {

constexpr const char* logSubsystem = "ai.tessaron.core";
constexpr const char* logCategory = "Tessaron";

Logging::LogLevel levelOf(Logging::MessageType type) {
    switch (type) {
        case Logging::MessageType::debug:
            return Logging::LogLevel::debug;
        case Logging::MessageType::error:
        case Logging::MessageType::fault:
            return Logging::LogLevel::error;
        case Logging::MessageType::info:
        case Logging::MessageType::defaultType:
            return Logging::LogLevel::info;
    }
    return Logging::LogLevel::info;
}

const char* labelOf(Logging::MessageType type) {
    switch (type) {
        case Logging::MessageType::debug:
            return "debug";
        case Logging::MessageType::info:
            return "info";
        case Logging::MessageType::error:
            return "error";
        case Logging::MessageType::fault:
            return "fault";
        case Logging::MessageType::defaultType:
            return "default";
    }
    return "default";
}

bool levelPasses(Logging::LogLevel current, Logging::LogLevel level) {
    return current != Logging::LogLevel::none &&
           static_cast<int>(level) >= static_cast<int>(current);
}

template <class Float>
std::string shortestWithFraction(Float value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

struct Logging::State {
    mutable std::mutex mutex;
    LogLevel logLevel = LogLevel::none;
    Callback loggingCallback;
};

Logging::Logging() : state_(new State) {}
Logging::~Logging() {
    delete state_;
}

Logging& Logging::shared() {
    // Never destroyed: engine threads may still log while the process exits.
    static Logging* instance = new Logging;
    return *instance;
}

std::optional<Logging::LogLevel> Logging::logLevelFromRawValue(int rawValue) {
    if (rawValue < 1 || rawValue > 4)
        return std::nullopt;
    return static_cast<LogLevel>(rawValue);
}

Logging::LogLevel Logging::logLevel() const {
    std::lock_guard lock(state_->mutex);
    return state_->logLevel;
}

void Logging::setLogLevel(LogLevel level) {
    std::lock_guard lock(state_->mutex);
    state_->logLevel = level;
}

Logging::Callback Logging::loggingCallback() const {
    std::lock_guard lock(state_->mutex);
    return state_->loggingCallback;
}

void Logging::setLoggingCallback(Callback callback) {
    Callback old;
    std::lock_guard lock(state_->mutex);
    old = std::exchange(state_->loggingCallback, std::move(callback));
}

bool Logging::isLoggingEnabled() const {
    return logLevel() != LogLevel::none;
}

bool Logging::isLoggingEnabled(LogLevel level) const {
    return levelPasses(logLevel(), level);
}

bool Logging::passes(MessageType type) const {
    return isLoggingEnabled(levelOf(type));
}

void Logging::log(const std::vector<std::string>& items, std::string_view separator,
                  std::optional<std::string_view> terminator, MessageType type) {
    LogLevel current;
    Callback callback;
    {
        std::lock_guard lock(state_->mutex);
        current = state_->logLevel;
        callback = state_->loggingCallback;
    }
    if (!levelPasses(current, levelOf(type)))
        return;

    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    if (terminator)
        text += *terminator;

    if (callback) {
        callback(text);
        return;
    }
    std::fprintf(stderr, "%s %s [%s] %s\n", logSubsystem, logCategory, labelOf(type), text.c_str());
}

std::string Logging::describe(double value) {
    return shortestWithFraction(value);
}

std::string Logging::describe(float value) {
    return shortestWithFraction(value);
}

std::uint64_t Logging::getMemoryUsage() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t sizePages = 0;
    std::uint64_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages))
        return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return 0;
    return residentPages * static_cast<std::uint64_t>(pageSize) / 1048576;
}

void Logging::logCurrentMemoryUsage(std::string_view message) {
    std::string text(message);
    text += " - Memory usage: " + std::to_string(getMemoryUsage()) + " MB";
    shared().log({text}, " ", std::nullopt, MessageType::debug);
}

std::string Logging::formatTimeWithPercentage(double seconds, double runs,
                                              double pipelineMilliseconds) {
    const double milliseconds = seconds * 1000;
    const double perRun = runs > 0 ? milliseconds / runs : 0;
    const double share = milliseconds / pipelineMilliseconds * 100;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%8.2f ms / %6.0f runs (%8.2f ms/run) %5.2f%%",
                  milliseconds, runs, perRun, share);
    return buffer;
}

}  // namespace TessaronCore
