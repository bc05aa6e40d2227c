#pragma once

// The number formats of the transcription diagnostic lines: seconds and probabilities with two
// decimals, levels with one, and "-" for a value that is absent.

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

namespace TembraApp::provider_log_text {

inline std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string printed(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0)
        return {};
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

inline std::string seconds(double value) {
    return printed("%.2f", value);
}
inline std::string seconds(std::optional<double> value) {
    return value ? seconds(*value) : "-";
}
inline std::string level(std::optional<double> value) {
    return value ? printed("%.1f", *value) : "-";
}
inline const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace TembraApp::provider_log_text
