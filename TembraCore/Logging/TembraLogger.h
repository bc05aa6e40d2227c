#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

class RollingFileLogSink;

// The one logger of the system. A logger is a cheap value naming a category; every line is
// redacted (PIIRedactor), written to standard error (and the journal when present) and, once a
// file sink is installed, handed to the bounded drain that writes the rolling log file. Logging
// never fails and never waits for the disk.
class TembraLogger {
public:
    enum class Level { debug, info, warn, error };

    explicit TembraLogger(std::string category);

    const std::string& category() const { return category_; }

    void log(Level level, std::string_view message) const;
    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void warn(std::string_view message) const { log(Level::warn, message); }
    void error(std::string_view message) const { log(Level::error, message); }

    // The shared logger of category "app".
    static const TembraLogger& app();

private:
    std::string category_;
};

std::string_view rawValue(TembraLogger::Level level);
std::optional<TembraLogger::Level> levelFromRawValue(std::string_view raw);

}  // namespace TembraCore
