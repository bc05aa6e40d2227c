#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Calendar/RemoteAttendee.h"

namespace TembraCore {

// The stored form of an event's attendees (`calendar_events.attendees_json`): a JSON array of
// objects with sorted keys; "isOrganizer", "isSelf", "isOptional" and "isResource" always, the
// optional fields only when known.
std::string attendeesJSONText(const std::vector<RemoteAttendee>& attendees);

// The attendees of a stored text. An absent text, text that is not UTF-8, malformed JSON, or an
// attendee missing "isOrganizer", "isSelf" or "isOptional" gives the empty list. Unknown keys are
// ignored; a missing "isResource" reads as false.
// A text longer than `maxAttendeesJSONBytes` gives the empty list too.
inline constexpr std::size_t maxAttendeesJSONBytes = 4 * 1024 * 1024;
std::vector<RemoteAttendee> decodeAttendeesJSON(const std::optional<std::string>& text);

}  // namespace TembraCore
