#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "TembraCore/Calendar/RemoteCalendarEvent.h"

// Readers of Google Calendar API v3 answers. They read leniently: a member that is missing or of
// another JSON type takes the field's default, and only an item without a text "id" is dropped.
// Only a body that is not a JSON object fails (nothing is answered).
namespace TembraCore::GoogleCalendarWire {

// One page of an events list.
struct EventsPage {
    std::vector<RemoteCalendarEvent> events;
    std::optional<std::string> nextPageToken;
    std::optional<std::string> nextSyncToken;

    bool operator==(const EventsPage&) const = default;
};

// An instant of a "start" or "end" member, with whether it was an all-day "date".
struct EventTime {
    std::int64_t instantMs = 0;
    bool isAllDay = false;

    bool operator==(const EventTime&) const = default;
};

std::optional<EventsPage> readEventsPage(std::string_view body);
std::optional<RemoteCalendarEvent> readEvent(const nlohmann::json& item);
// A "dateTime" that parses wins over a "date"; an all-day end stays Google's exclusive end date.
std::optional<EventTime> readEventTime(const nlohmann::json* member);
// The first video entry point's "uri", else the first "uri" of any entry, else "hangoutLink".
std::optional<std::string> readConferenceLink(const nlohmann::json& event);
RemoteAttendee readAttendee(const nlohmann::json& object);
// The "defaultReminders" of a calendarList entry.
std::optional<std::vector<RemoteReminder>> readDefaultReminders(std::string_view body);

}  // namespace TembraCore::GoogleCalendarWire
