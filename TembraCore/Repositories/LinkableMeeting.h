#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TembraCore {

// One meeting offered when the user links an item (or a person) to a meeting.
struct LinkableMeeting {
    std::string id;
    std::string title;
    std::optional<std::int64_t> startMs;

    bool operator==(const LinkableMeeting&) const = default;
};

}  // namespace TembraCore
