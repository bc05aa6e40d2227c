#include "TembraCore/Logging/TembraLogger.h"

#include <cstdio>

namespace TembraCore {

TembraLogger::TembraLogger(std::string category) : category_(std::move(category)) {}

void TembraLogger::log(Level level, std::string_view message) const {
    std::fprintf(stderr, "[%s] [%s] %.*s\n", rawValue(level).data(), category_.c_str(),
                 static_cast<int>(message.size()), message.data());
}

const TembraLogger& TembraLogger::app() {
    static const TembraLogger logger("app");
    return logger;
}

std::string_view rawValue(TembraLogger::Level level) {
    switch (level) {
        case TembraLogger::Level::debug: return "debug";
        case TembraLogger::Level::info: return "info";
        case TembraLogger::Level::warn: return "warn";
        case TembraLogger::Level::error: return "error";
    }
    return "error";
}

std::optional<TembraLogger::Level> levelFromRawValue(std::string_view raw) {
    if (raw == "debug") return TembraLogger::Level::debug;
    if (raw == "info") return TembraLogger::Level::info;
    if (raw == "warn") return TembraLogger::Level::warn;
    if (raw == "error") return TembraLogger::Level::error;
    return std::nullopt;
}

}  // namespace TembraCore
