#pragma once

// The offer to move the pinned display time zone to the system's one.

#include <string>

namespace TembraDesignSystem {

struct TimeZoneChangeOffer {
    std::string pinnedIdentifier;  // IANA time-zone identifiers
    std::string systemIdentifier;
    friend bool operator==(const TimeZoneChangeOffer&, const TimeZoneChangeOffer&) = default;
};

}  // namespace TembraDesignSystem
