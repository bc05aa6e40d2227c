#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/RemoteAttendee.h"

namespace TembraCore {

// One reminder of an event or a calendar's default reminder, as the source sends it.
struct RemoteReminder {
    std::optional<std::string> method;    // "popup", "email" and the like
    std::optional<std::int64_t> minutes;  // minutes before the start

    bool operator==(const RemoteReminder&) const = default;

    // The stored JSON array of the reminders (sorted keys); absent for an empty list.
    static std::optional<std::string> jsonText(const std::vector<RemoteReminder>& reminders);
    // The reminders of a stored JSON array; absent for an absent or empty text, or one that does
    // not decode.
    static std::optional<std::vector<RemoteReminder>> decodeList(
        const std::optional<std::string>& jsonText);
};

// An event's reminder setting: the calendar's defaults or its own overrides.
struct EventReminderEnvelope {
    bool useDefault = false;
    std::vector<RemoteReminder> overrides;

    bool operator==(const EventReminderEnvelope&) const = default;

    // {"overrides":[...],"useDefault":...}; absent when there are neither defaults nor overrides.
    static std::optional<std::string> jsonText(bool useDefault,
                                               const std::vector<RemoteReminder>& overrides);
    // An envelope, or a plain array of reminders read as overrides without defaults; absent for
    // an absent or empty text, or one that is neither.
    static std::optional<EventReminderEnvelope> decode(const std::optional<std::string>& jsonText);
};

// One event as a calendar source reports it. Times are ms since 1970 UTC; an all-day event starts
// at the UTC midnight of its first date and ends, exclusive, at the UTC midnight after its last.
struct RemoteCalendarEvent {
    std::string googleEventId;
    std::optional<std::string> icalUID;
    std::optional<std::string> title;
    std::optional<std::int64_t> startsAt;
    std::optional<std::int64_t> endsAt;
    std::optional<std::string> timezone;  // the zone the start was written in
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> descriptionRaw;  // as sent: may hold HTML
    std::optional<std::string> organizerEmail;
    std::optional<std::string> conferenceJoinURL;
    std::vector<RemoteAttendee> attendees;
    std::vector<std::string> recurrence;    // recurrence rule lines ("RRULE:...", "EXDATE:...")
    std::vector<RemoteReminder> reminders;  // the event's own overrides
    bool remindersUseDefault = false;
    bool isCancelled = false;
    std::optional<std::string> htmlLink;
    std::optional<std::string> etag;

    bool operator==(const RemoteCalendarEvent&) const = default;
};

}  // namespace TembraCore
