#include "TembraCore/Logging/TembraLogger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <unicode/utf8.h>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Logging/LogLineDrain.h"
#include "TembraCore/Logging/PIIRedactor.h"
#include "TembraCore/Logging/RollingFileLogSink.h"

#if TEMBRA_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

namespace TembraCore {

namespace {

// The installed sink. Guarded on its own so swapping it never waits for a write.
struct SinkHolder {
    std::mutex lock;
    std::shared_ptr<RollingFileLogSink> sink;

    Async::Task<void> deliver(std::string line) {
        std::shared_ptr<RollingFileLogSink> current;
        {
            std::lock_guard guard(lock);
            current = sink;
        }
        if (current)
            co_await current->write(std::move(line));
    }
};

// Created on first use by logging, installing or flushing; never destroyed, so lines logged during
// static destruction are still safe.
struct SinkBox {
    SinkHolder holder;
    std::mutex lock;
    std::shared_ptr<LogLineDrain> drain;

    static SinkBox& shared() {
        static SinkBox* box = new SinkBox();
        return *box;
    }

    std::shared_ptr<LogLineDrain> currentDrain() {
        std::lock_guard guard(lock);
        return drain;
    }
};

// The stand-in for the platform's unified log: standard error, and the journal when one runs. When
// standard error already goes to the journal the line is sent there once.
class SystemLog {
  public:
    static SystemLog& shared() {
        static SystemLog* log = new SystemLog();
        return *log;
    }

    void write(TembraLogger::Level level, std::string_view category, std::string_view message) {
#if TEMBRA_HAVE_SYSTEMD
        if (useJournal_) {
            sd_journal_send("MESSAGE=%.*s", static_cast<int>(message.size()), message.data(),
                            "PRIORITY=%d", priority(level), "SYSLOG_IDENTIFIER=tembra",
                            "TEMBRA_SUBSYSTEM=%s", TembraLogger::subsystem.data(),
                            "TEMBRA_CATEGORY=%.*s", static_cast<int>(category.size()),
                            category.data(), nullptr);
        }
#endif
        if (!stderrIsJournal_) {
            const std::string line = TembraLogger::fileLine(level, category, message) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
    }

  private:
    SystemLog() {
        stderrIsJournal_ = stderrConnectedToJournal();
#if TEMBRA_HAVE_SYSTEMD
        useJournal_ = ::access("/run/systemd/journal/socket", W_OK) == 0;
#endif
    }

    static int priority(TembraLogger::Level level) {
        switch (level) {
            case TembraLogger::Level::debug:
                return 7;
            case TembraLogger::Level::info:
                return 6;
            case TembraLogger::Level::warn:
            case TembraLogger::Level::error:
                return 3;
        }
        return 3;
    }

    // systemd names the stream it connected a service's output to in JOURNAL_STREAM ("dev:ino").
    static bool stderrConnectedToJournal() {
#if TEMBRA_HAVE_SYSTEMD
        const char* stream = std::getenv("JOURNAL_STREAM");
        if (stream == nullptr)
            return false;
        unsigned long long device = 0, inode = 0;
        if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
            return false;
        struct stat info {};
        if (::fstat(STDERR_FILENO, &info) != 0)
            return false;
        return info.st_dev == device && info.st_ino == inode;
#else
        return false;
#endif
    }

    bool stderrIsJournal_ = false;
    bool useJournal_ = false;
};

}  // namespace

// A category is written into every line as it is, so it is escaped like a message.
TembraLogger::TembraLogger(std::string category) : category_(escapeControlCharacters(category)) {}

void TembraLogger::log(Level level, std::string_view message) const {
    const std::string text = escapeControlCharacters(PIIRedactor::redactIfNeeded(message));
    SystemLog::shared().write(level, category_, text);
    auto drain = SinkBox::shared().currentDrain();
    if (!drain)
        return;
    drain->yieldLine(fileLine(level, category_, text));
}

const TembraLogger& TembraLogger::app() {
    static const TembraLogger* logger = new TembraLogger("app");
    return *logger;
}

void TembraLogger::installFileSink(std::shared_ptr<RollingFileLogSink> sink) {
    auto& box = SinkBox::shared();
    {
        std::lock_guard guard(box.holder.lock);
        box.holder.sink = std::move(sink);
    }
    std::lock_guard guard(box.lock);
    if (box.drain)
        return;
    box.drain = std::make_shared<LogLineDrain>(
        drainCapacity, [](std::int64_t count) { return dropReportLine(count); },
        [holder = &box.holder](std::string line) { return holder->deliver(std::move(line)); });
}

Async::Task<void> TembraLogger::flush() {
    auto drain = SinkBox::shared().currentDrain();
    if (!drain)
        co_return;
    co_await Async::withContinuation<void>(
        [&drain](Async::Continuation<void> waiter) { drain->enqueueBarrier(std::move(waiter)); });
}

std::string TembraLogger::fileLine(Level level, std::string_view category,
                                   std::string_view message) {
    std::string line = logTimestamp();
    line += " [";
    line += rawValue(level);
    line += "] [";
    line += category;
    line += "] ";
    line += message;
    return line;
}

std::string TembraLogger::dropReportLine(std::int64_t count) {
    return logTimestamp() + " [warn] [logging] log drain dropped " + std::to_string(count) +
           " line(s) under burst (capacity " + std::to_string(drainCapacity) + ", drop-oldest)";
}

std::string_view rawValue(TembraLogger::Level level) {
    switch (level) {
        case TembraLogger::Level::debug:
            return "debug";
        case TembraLogger::Level::info:
            return "info";
        case TembraLogger::Level::warn:
            return "warn";
        case TembraLogger::Level::error:
            return "error";
    }
    return "error";
}

std::optional<TembraLogger::Level> levelFromRawValue(std::string_view raw) {
    if (raw == "debug")
        return TembraLogger::Level::debug;
    if (raw == "info")
        return TembraLogger::Level::info;
    if (raw == "warn")
        return TembraLogger::Level::warn;
    if (raw == "error")
        return TembraLogger::Level::error;
    return std::nullopt;
}

std::string logTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return buffer;
}

namespace {

bool isAsciiControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Characters that end a line or reorder the text around them in some viewer: the C1 controls
// (U+0085, the next-line character, among them), the line and paragraph separators, and the
// bidirectional embeddings, overrides and isolates.
bool isLineBreakingOrReordering(UChar32 c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendEscapedByte(std::string& out, unsigned char c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size()) {
        const auto c = static_cast<unsigned char>(text[first]);
        if (isAsciiControl(c) || c >= 0x80)
            break;
        ++first;
    }
    if (first == text.size())
        return std::string(text);
    std::string escaped(text.substr(0, first));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (auto i = static_cast<std::int64_t>(first); i < length;) {
        const auto c = bytes[i];
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '\n':
                    escaped += "\\n";
                    break;
                case '\r':
                    escaped += "\\r";
                    break;
                case '\t':
                    escaped += "\\t";
                    break;
                default:
                    if (isAsciiControl(c))
                        appendEscapedByte(escaped, c);
                    else
                        escaped += static_cast<char>(c);
            }
            continue;
        }
        const auto start = i;
        UChar32 codePoint;
        U8_NEXT(bytes, i, length, codePoint);
        if (codePoint < 0) {
            // Not UTF-8: a viewer reading the bytes as a legacy encoding could see a line end
            // (0x85 is one in Latin-1), so every such byte is written as its value.
            for (auto j = start; j < i; ++j)
                appendEscapedByte(escaped, bytes[j]);
        } else if (isLineBreakingOrReordering(codePoint)) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(codePoint));
            escaped += hex;
        } else {
            escaped.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return escaped;
}

}  // namespace TembraCore
