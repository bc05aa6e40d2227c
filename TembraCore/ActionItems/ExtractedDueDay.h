#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TembraCore {

class GregorianCalendar;

// A due day as the summary model writes it, "YYYY-MM-DD" in ASCII digits, checked to exist.
struct ExtractedDueDay {
    int year = 0;   // 0 to 9999
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31, existing in that month

    // Nothing for any other form: "2026-3-5", "2026/03/05", a time, a weekday, other digits.
    // White space and line breaks around the day are ignored.
    static std::optional<ExtractedDueDay> parse(const std::optional<std::string>& text);

    // "%04d-%02d-%02d".
    std::string isoText() const;
    // The first instant of the day in that calendar's zone, in ms since 1970.
    std::optional<std::int64_t> startOfDayMs(const GregorianCalendar& calendar) const;

    auto operator<=>(const ExtractedDueDay&) const = default;
};

}  // namespace TembraCore
