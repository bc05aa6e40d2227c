#pragma once

// Durations and spans ahead or behind, worded through the strings table.

#include <cstdint>
#include <optional>
#include <string>

namespace TembraDesignSystem {

struct DurationWords {
    DurationWords() = delete;
    // "45 min", "1 hr", "1 hr 5 min"; a negative count reads as 0.
    static std::string minutes(std::int64_t minutes);
    // Seconds under a minute, minutes and seconds under an hour, else whole hours and minutes.
    static std::string seconds(std::int64_t seconds);
    // Whole minutes rounded half away from zero, never under 1.
    static std::string roundedMinutes(std::int64_t seconds);
};

struct RelativeInterval {
    RelativeInterval() = delete;
    static std::string futureWords(std::int64_t minutes);
    static std::string pastWords(std::int64_t minutes);
    // Minutes from now to the instant, rounded up (both epoch milliseconds).
    static std::int64_t minutesUntil(std::int64_t instantMs, std::int64_t nowMs);
    // The span ahead; the now text without an instant.
    static std::string untilText(std::optional<std::int64_t> instantMs, std::int64_t nowMs);
    static std::string nowText();
};

}  // namespace TembraDesignSystem
