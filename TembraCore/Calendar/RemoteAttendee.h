#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TembraCore {

// One attendee of a calendar event, as stored in the event's `attendeesJson`.
struct RemoteAttendee {
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    // The invitation answer as the source gives it ("accepted", "declined", "tentative",
    // "needsAction"); absent when the source sends none.
    std::optional<std::string> responseStatus;
    bool isSelf = false;  // the calendar's owner
    bool isOrganizer = false;
    bool isOptional = false;
    std::optional<std::string> comment;
    std::optional<std::int64_t> additionalGuests;  // extra guests the attendee brings
    bool isResource = false;                       // a room or a piece of equipment

    bool operator==(const RemoteAttendee&) const = default;
};

}  // namespace TembraCore
