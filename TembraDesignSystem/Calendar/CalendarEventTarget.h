#pragma once

// One calendar event that another screen asks the calendar to open, with what that screen already
// knows of it so the detail can draw before the event itself has loaded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TembraDesignSystem/Theme/Palette.h"

namespace TembraDesignSystem {

struct CalendarEventTarget {
    struct Seed {
        std::string title;                    // empty when the event has none
        std::optional<std::int64_t> startMs;  // epoch milliseconds, UTC
        std::optional<std::int64_t> endMs;    // epoch milliseconds, UTC
        bool isAllDay = false;
        Palette::EventHue hue = Palette::EventHue::graphite;
        friend bool operator==(const Seed&, const Seed&) = default;
    };

    std::string id;
    std::optional<Seed> seed;

    // One event is one target whatever the asking screen knew of it.
    friend bool operator==(const CalendarEventTarget& a, const CalendarEventTarget& b) {
        return a.id == b.id;
    }
};

}  // namespace TembraDesignSystem

template <>
struct std::hash<TembraDesignSystem::CalendarEventTarget> {
    std::size_t operator()(const TembraDesignSystem::CalendarEventTarget& target) const noexcept {
        return std::hash<std::string>{}(target.id);
    }
};
