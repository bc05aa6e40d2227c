#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"

namespace TembraCore {

class RollingFileLogSink;

// The one logger of the system. A logger is a cheap value naming a category; every line is
// redacted (PIIRedactor), its control characters escaped (the category's too) so it cannot forge
// further lines, written to standard error (and the journal when present) and, once a file sink
// is installed, handed to the bounded drain that writes the rolling log file. Logging never fails
// and never waits for the disk. No level is filtered out anywhere.
class TembraLogger {
  public:
    enum class Level { debug, info, warn, error };

    static constexpr std::string_view subsystem = "ai.tembra.core";
    static constexpr std::size_t drainCapacity = 1024;

    explicit TembraLogger(std::string category);

    const std::string& category() const { return category_; }

    void log(Level level, std::string_view message) const;
    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void warn(std::string_view message) const { log(Level::warn, message); }
    void error(std::string_view message) const { log(Level::error, message); }

    // The shared logger of category "app".
    static const TembraLogger& app();

    // Makes `sink` the target of all later lines; the first call also creates the drain.
    static void installFileSink(std::shared_ptr<RollingFileLogSink> sink);
    // Returns once every line logged before the call has been written (at once with no drain).
    static Async::Task<void> flush();

    // The file line of one message: "<timestamp> [<level>] [<category>] <message>".
    static std::string fileLine(Level level, std::string_view category, std::string_view message);
    static std::string dropReportLine(std::int64_t count);

  private:
    std::string category_;
};

std::string_view rawValue(TembraLogger::Level level);
std::optional<TembraLogger::Level> levelFromRawValue(std::string_view raw);

// The current time as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC, milliseconds).
std::string logTimestamp();

// Escapes what could end a line or disguise one, so one message stays one line that reads as it
// is: CR, LF and tab ("\r", "\n", "\t"), the other C0 controls and DEL ("\x01"), the C1
// controls, the Unicode line and paragraph separators and the bidirectional overrides and
// isolates ("\u2028"), and bytes that are not UTF-8 ("\xFF").
std::string escapeControlCharacters(std::string_view text);

}  // namespace TembraCore
