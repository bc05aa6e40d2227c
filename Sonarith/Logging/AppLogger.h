#pragma once

// The speech package's own logger: one value per component, named by its category. Every message
// goes to the process's log sink (the application routes it to its redacting logger and rolling
// file); warnings and worse are also written to standard error as one line each.

#include <functional>
#include <optional>
#include <string>

namespace Sonarith {

class AppLogger {
  public:
    enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

    // Nothing for a raw value outside 0...5.
    static std::optional<Level> levelFromRawValue(int rawValue);

    // Where every message goes; installed once by the application. Called from any thread.
    using Sink = std::function<void(Level level, const std::string& subsystem,
                                    const std::string& category, const std::string& message)>;
    static void setSink(Sink sink);

    // The subsystem of loggers made by category alone; read when a logger is made.
    static std::string defaultSubsystem();
    static void setDefaultSubsystem(std::string subsystem);

    explicit AppLogger(std::string category);
    AppLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void log(Level level, const std::string& message) const;
    void debug(const std::string& message) const { log(Level::debug, message); }
    void info(const std::string& message) const { log(Level::info, message); }
    void notice(const std::string& message) const { log(Level::notice, message); }
    void warning(const std::string& message) const { log(Level::warning, message); }
    void error(const std::string& message) const { log(Level::error, message); }
    void fault(const std::string& message) const { log(Level::fault, message); }

    // "[HH:mm:ss.SSS] [WARN] [Sonarith.<category>] <message>\n" in local time; nothing below
    // warning.
    static std::optional<std::string> consoleLine(Level level, const std::string& category,
                                                  const std::string& message);

    // Standard error's file descriptor, replaceable so tests can see a failed write.
    static void setConsoleDescriptorForTesting(int descriptor);

  private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace Sonarith
