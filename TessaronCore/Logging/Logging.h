#pragma once

// The engine's own logger, separate from the application's: silent until the engine sets a level,
// and with an optional callback through which the host takes every message (the application routes
// it through its redacting logger). Without a callback, messages go to standard error.

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace TessaronCore {

class Logging {
  public:
    enum class LogLevel : int { debug = 1, info = 2, error = 3, none = 4 };
    // The message types of the system log; fault counts as error, defaultType as info.
    enum class MessageType { debug, info, error, fault, defaultType };
    // Called from any thread, possibly from several at once.
    using Callback = std::function<void(const std::string&)>;

    static std::optional<LogLevel> logLevelFromRawValue(int rawValue);

    static Logging& shared();

    LogLevel logLevel() const;
    void setLogLevel(LogLevel level);
    Callback loggingCallback() const;
    void setLoggingCallback(Callback callback);

    bool isLoggingEnabled() const;
    bool isLoggingEnabled(LogLevel level) const;

    // Joins the items' descriptions with `separator`, appends `terminator` when given, and hands
    // the text to the callback or to standard error when the type passes the current level.
    void log(const std::vector<std::string>& items, std::string_view separator,
             std::optional<std::string_view> terminator, MessageType type);

    // The common form: items of any printable type, joined with single spaces.
    template <class... Items>
    static void debug(const Items&... items) {
        logItems(MessageType::debug, items...);
    }
    template <class... Items>
    static void info(const Items&... items) {
        logItems(MessageType::info, items...);
    }
    template <class... Items>
    static void error(const Items&... items) {
        logItems(MessageType::error, items...);
    }

    static bool loggingEnabled() { return shared().isLoggingEnabled(); }
    static bool loggingEnabled(LogLevel level) { return shared().isLoggingEnabled(level); }
    static void updateLogLevel(LogLevel level) { shared().setLogLevel(level); }
    static void updateCallback(Callback callback) {
        shared().setLoggingCallback(std::move(callback));
    }

    // "<message> - Memory usage: <MiB> MB", at debug level.
    static void logCurrentMemoryUsage(std::string_view message);
    // Resident memory in whole mebibytes; 0 when it cannot be read.
    static std::uint64_t getMemoryUsage();
    // One row of the timing report: total ms, runs, ms per run and share of `pipelineMilliseconds`.
    static std::string formatTimeWithPercentage(double seconds, double runs,
                                                double pipelineMilliseconds);

    // The text of one log item: texts as they are, Booleans as true/false, floating-point numbers
    // in their shortest round-trip form with a fractional part.
    static std::string describe(std::string_view text) { return std::string(text); }
    static std::string describe(const char* text) { return text; }
    static std::string describe(const std::string& text) { return text; }
    static std::string describe(bool value) { return value ? "true" : "false"; }
    static std::string describe(double value);
    static std::string describe(float value);
    template <class T>
    static std::string describe(const T& value) {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    }

    Logging(const Logging&) = delete;
    Logging& operator=(const Logging&) = delete;

  private:
    Logging();
    ~Logging();

    template <class... Items>
    static void logItems(MessageType type, const Items&... items) {
        auto& logging = shared();
        if (!logging.passes(type))
            return;
        logging.log({describe(items)...}, " ", std::nullopt, type);
    }

    bool passes(MessageType type) const;

    struct State;
    State* state_;
};

}  // namespace TessaronCore
