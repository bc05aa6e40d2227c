#pragma once

// How the event composer proposes times: the start and end of a new event, and the timed range that
// replaces a whole-day range when the all-day switch goes off. Epoch milliseconds throughout; every
// calendar question goes to the calendar the caller passes.

#include <array>
#include <cstdint>
#include <optional>

#include "TembraDesignSystem/Wording/DisplayCalendar.h"

namespace TembraDesignSystem {

struct ComposerDefaults {
    ComposerDefaults() = delete;

    struct Range {
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    static constexpr std::int64_t defaultDurationMs = 30 * 60 * 1000;
    // The minutes of the hour at which a proposed start may fall.
    static constexpr std::array<int, 2> slotMinutes = {0, 30};

    // The next half-hour boundary strictly after the instant; the instant itself when the calendar
    // finds none.
    static std::int64_t nextSlot(std::int64_t afterMs, const LocalizedCalendar& calendar);
    // Today (or no day): from the next slot; another day: from its noon (the next existing time
    // when noon is skipped). Half an hour long.
    static Range defaultRange(std::int64_t nowMs, std::optional<std::int64_t> dayMs,
                              const LocalizedCalendar& calendar);
    // The default range of the first day, ending on the last day at the same clock time.
    static Range timedRange(std::int64_t allDayStartMs, std::int64_t endMs, std::int64_t nowMs,
                            const LocalizedCalendar& calendar);
    // Both ends exactly on a start of day, and the end not before the start.
    static bool spansWholeDays(std::int64_t startMs, std::int64_t endMs,
                               const LocalizedCalendar& calendar);
};

// The start and end of an event. Nothing keeps the end after the start.
struct EventTimeRange {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;

    // The same length, starting at `startMs`.
    EventTimeRange moved(std::int64_t toStartMs) const;
    // Ends at `atMs`: the start stays when it can, else the whole range moves back.
    EventTimeRange ending(std::int64_t atMs) const;
    friend bool operator==(const EventTimeRange&, const EventTimeRange&) = default;
};

}  // namespace TembraDesignSystem
