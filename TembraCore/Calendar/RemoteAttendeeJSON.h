#pragma once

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
std::vector<RemoteAttendee> decodeAttendeesJSON(const std::optional<std::string>& text);

}  // namespace TembraCore
