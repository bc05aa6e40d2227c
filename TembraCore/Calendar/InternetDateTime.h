#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore::InternetDateTime {

// Longest text either reader looks at; longer input is no date.
inline constexpr std::size_t maxTextBytes = 64;

// An RFC 3339 date-time ("2026-03-01T10:00:00.250+01:00", "2026-03-01T09:00:00Z") as ms since
// 1970 UTC. Any number of fraction digits; the instant is cut toward zero to whole ms. The zone is
// "Z" or a ±hh:mm offset; nothing for any other text or an impossible date or time.
std::optional<std::int64_t> parseMs(std::string_view text);

// A calendar date "yyyy-MM-dd" as its midnight UTC in ms since 1970.
std::optional<std::int64_t> parseDateMs(std::string_view text);

// The instant as "yyyy-MM-ddTHH:mm:ssZ" in UTC, the fraction of a second dropped (toward the
// past); nothing outside the years 0000-9999.
std::optional<std::string> formatWholeSeconds(std::int64_t ms);

}  // namespace TembraCore::InternetDateTime
