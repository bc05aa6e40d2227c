#pragma once

// A meeting the ready panel may offer to record, and the rule that picks the one to offer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/EventHue.h"

namespace TembraDesignSystem {

struct LiveUpNextEvent {
    std::string title;  // shown verbatim, never looked up
    std::int64_t startsAtMs = 0;
    std::optional<std::int64_t> endsAtMs;  // none: no known end
    std::optional<std::string> accountLabel;
    std::optional<TembraCore::EventHue> hue;
    std::function<void()> record;  // main actor
    // Opens the event's call and records; carried for other screens, never run by the panel.
    std::function<void()> joinAndRecord;
};

struct LiveUpNextFold {
    LiveUpNextFold() = delete;
    // The first event, in the order given, that has not ended by `nowMs` (an end equal to now is
    // over; no end never is). The start plays no part: a running meeting is still offered.
    static const LiveUpNextEvent* next(const std::vector<LiveUpNextEvent>& events,
                                       std::int64_t nowMs);
    // The start relative to now in whole minutes rounded up: the now text under a minute, else
    // the future wording ("in 1 min").
    static std::string relativeStart(const LiveUpNextEvent& event, std::int64_t nowMs);
};

}  // namespace TembraDesignSystem
