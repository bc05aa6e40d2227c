#pragma once

// The hue of a calendar source: the user's stored choice when it names a hue, otherwise one
// derived from the source's key, the same on every device without storing anything.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Calendar/EventHue.h"

namespace TembraCore::CalendarEventPalette {

inline constexpr std::array<EventHue, 8> hues{EventHue::graphite, EventHue::sage,  EventHue::rust,
                                              EventHue::rose,     EventHue::amber, EventHue::teal,
                                              EventHue::plum,     EventHue::indigo};

// The sum of the key's UTF-8 bytes, modulo 8, indexes `hues`.
EventHue hue(std::string_view key);
// A stored name (trimmed of spaces and tabs) wins when it names a current or older hue.
EventHue hue(std::string_view key, const std::optional<std::string>& overrideName);

}  // namespace TembraCore::CalendarEventPalette
