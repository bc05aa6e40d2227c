#pragma once

// The one place where dates are formatted. ICU formatters are costly to build and not safe to use
// from two threads at once, so one process-wide map keyed by shape, calendar and locale keeps them,
// and one lock covers the look-up, the creation and the formatting itself.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

enum class DateFormatStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

struct LockedDateFormatterCache {
    LockedDateFormatterCache() = delete;

    // A localized template ("j:mm"), a fixed pattern ("MMM d") or a date and a time style.
    struct Template {
        std::string text;
        auto operator<=>(const Template&) const = default;
    };
    struct Format {
        std::string pattern;
        auto operator<=>(const Format&) const = default;
    };
    struct Styles {
        DateFormatStyle date = DateFormatStyle::none;
        DateFormatStyle time = DateFormatStyle::none;
        auto operator<=>(const Styles&) const = default;
    };
    using Shape = std::variant<Template, Format, Styles>;

    // Formats the instant (epoch milliseconds) in the calendar's zone, in the calendar's locale or,
    // when it carries none, the user's.
    static std::string string(const Shape& shape, const LocalizedCalendar& calendar,
                              std::int64_t instantMs);
    static std::string string(const std::string& templateText, const LocalizedCalendar& calendar,
                              std::int64_t instantMs);

    // Formatters created since the process started (for tests of the sharing).
    static std::uint64_t formattersCreated();
    // The map never holds more formatters than this: zones and locales come from the user, so the
    // map is emptied when it would grow past it.
    static constexpr std::size_t maximumFormatters = 1024;
};

}  // namespace TembraDesignSystem
