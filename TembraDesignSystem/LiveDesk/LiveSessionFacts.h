#pragma once

// What the live session rail knows of the recorded event and of a lecture, beyond its title.

#include <cstdint>
#include <optional>
#include <string>

#include "TembraCore/Calendar/EventHue.h"

namespace TembraDesignSystem {

// The calendar facts of the event being recorded.
struct LiveSessionFacts {
    std::optional<std::string> accountLabel;
    std::optional<std::int64_t> startMs;  // epoch milliseconds
    std::optional<std::int64_t> endMs;    // epoch milliseconds
    bool isAllDay = false;
    std::optional<std::string> conferenceJoinUrl;
    std::optional<TembraCore::EventHue> hue;

    // Account, time range and conference service joined by " · "; none when all three are
    // missing. Main actor (the time range reads the display calendar).
    std::optional<std::string> metaLine() const;

    friend bool operator==(const LiveSessionFacts&, const LiveSessionFacts&) = default;
};

// A recording lecture's course code, ready-made session time words and course colour.
struct LectureRailIdentity {
    std::optional<std::string> code;
    std::optional<std::string> whenText;
    std::optional<TembraCore::EventHue> hue;

    friend bool operator==(const LectureRailIdentity&, const LectureRailIdentity&) = default;
};

}  // namespace TembraDesignSystem
