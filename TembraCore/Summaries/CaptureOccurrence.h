#pragma once

#include <cstdint>
#include <string>

namespace TembraCore {

// When a recording started and in which time zone its date is told.
struct CaptureOccurrence {
    std::int64_t startMs = 0;  // milliseconds since 1970-01-01T00:00:00Z
    std::string timeZone;      // a zone identifier such as "Europe/Berlin"

    // "Recorded: " + the English weekday and the ISO date of the start in the occurrence's own
    // zone + " (" + the zone's identifier + ")". An unknown identifier dates the start in GMT.
    std::string promptLine() const;

    bool operator==(const CaptureOccurrence&) const = default;
};

}  // namespace TembraCore
