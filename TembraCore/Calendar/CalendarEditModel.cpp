#include "TembraCore/Calendar/CalendarEditModel.h"

#include <algorithm>

namespace TembraCore {

std::optional<AttendeeDraft> AttendeeDraft::fromRemote(const RemoteAttendee& remote) {
    if (!remote.email || remote.email->find_first_not_of(" \t\n\r\v\f") == std::string::npos)
        return std::nullopt;
    return AttendeeDraft{*remote.email,     remote.displayName,      remote.responseStatus,
                         remote.isOptional, remote.isSelf,           remote.isOrganizer,
                         remote.comment,    remote.additionalGuests, remote.isResource};
}

std::vector<std::string> AttendeeListIntent::emails() const {
    std::vector<std::string> result;
    if (isEdited)
        for (const auto& attendee : attendees)
            result.push_back(attendee.email);
    return result;
}

std::vector<std::int64_t> ReminderDraft::sanitizedOverrides(
    const std::vector<std::int64_t>& minutes) {
    std::vector<std::int64_t> kept;
    for (const auto value : minutes) {
        if (value < 0 || value > maxLeadMinutes)
            continue;
        if (std::find(kept.begin(), kept.end(), value) != kept.end())
            continue;
        kept.push_back(value);
        if (kept.size() == maxOverrides)
            break;
    }
    return kept;
}

std::optional<std::vector<std::int64_t>> ReminderDraft::leadMinutes() const {
    switch (kind) {
        case Kind::unspecified:
            return std::nullopt;
        case Kind::useDefault:
            return std::vector<std::int64_t>{};
        case Kind::overrides:
            return sanitizedOverrides(minutes);
    }
    return std::nullopt;
}

GregorianCalendar CalendarEventDraft::timeZone() const {
    if (auto zone = GregorianCalendar::inTimeZone(timeZoneIdentifier))
        return *zone;
    return *GregorianCalendar::inTimeZone("UTC");
}

std::string_view rawValue(AttendeeNotification notification) {
    return notification == AttendeeNotification::all ? "all" : "none";
}

std::optional<AttendeeNotification> attendeeNotificationFromRawValue(std::string_view text) {
    if (text == "all")
        return AttendeeNotification::all;
    if (text == "none")
        return AttendeeNotification::none;
    return std::nullopt;
}

}  // namespace TembraCore
