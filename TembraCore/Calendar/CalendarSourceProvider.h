#pragma once

#include <optional>
#include <string_view>

namespace TembraCore {

// The kind of a calendar source.
enum class CalendarSourceProvider { google, apple };

// "google", "apple".
constexpr std::string_view rawValue(CalendarSourceProvider provider) {
    return provider == CalendarSourceProvider::google ? "google" : "apple";
}

// Exact, case-sensitive match of a raw value.
constexpr std::optional<CalendarSourceProvider> calendarSourceProviderFromRawValue(
    std::string_view text) {
    if (text == "google")
        return CalendarSourceProvider::google;
    if (text == "apple")
        return CalendarSourceProvider::apple;
    return std::nullopt;
}

}  // namespace TembraCore
