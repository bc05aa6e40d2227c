#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace TembraCore {

// The eight colours a calendar source and its events are drawn in, in their fixed order. Stored
// by name (the account's hue override); the design system maps each to its colours.
enum class EventHue { graphite, sage, rust, rose, amber, teal, plum, indigo };

const std::vector<EventHue>& allEventHues();
std::string_view rawValue(EventHue hue);
std::optional<EventHue> eventHueFromRawValue(std::string_view raw);
// Accepts the current names and the five older ones kept for stored data ("slate", "clay",
// "gold", "mauve", "fern"); anything else gives nothing.
std::optional<EventHue> eventHueFromStoredName(std::string_view stored);

}  // namespace TembraCore
