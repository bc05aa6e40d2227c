#include "TembraCore/Calendar/CalendarEventEditability.h"

#include <string>

#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore::CalendarEventEditability {

namespace calendar_event_editability_detail {

bool sameCanonicalAddress(const CanonicalEmail& a, const CanonicalEmail& b) {
    const std::string* first = a.address();
    const std::string* second = b.address();
    if (first == nullptr || second == nullptr)
        return first == second;
    return *first == *second;
}

// Everything but the organiser test.
bool isEditableEvent(const CalendarEvent& event, bool isWritable) {
    return isWritable && event.sourceEventId && !event.sourceEventId->empty() && !event.isVirtual;
}

}  // namespace calendar_event_editability_detail

std::vector<RemoteAttendee> attendees(const CalendarEvent& event) {
    return decodeAttendeesJSON(event.attendeesJson);
}

bool isOrganizedByAnotherUser(const CalendarEvent& event) {
    using namespace calendar_event_editability_detail;
    const std::vector<RemoteAttendee> list = attendees(event);
    for (const RemoteAttendee& attendee : list)
        if (attendee.isOrganizer && !attendee.isSelf)
            return true;
    if (!event.organizerEmail || event.organizerEmail->empty())
        return false;
    std::vector<std::string> selfEmails;
    for (const RemoteAttendee& attendee : list)
        if (attendee.isSelf && attendee.email)
            selfEmails.push_back(*attendee.email);
    if (selfEmails.empty())
        return false;
    const CanonicalEmail organizer = EmailCanonicalizer::canonicalize(*event.organizerEmail);
    for (const std::string& email : selfEmails)
        if (sameCanonicalAddress(EmailCanonicalizer::canonicalize(email), organizer))
            return false;
    return true;
}

bool canEditDetails(const CalendarEvent& event, bool isWritable) {
    return calendar_event_editability_detail::isEditableEvent(event, isWritable) &&
           !isOrganizedByAnotherUser(event);
}

bool canEditReminders(const CalendarEvent& event, bool isWritable) {
    return calendar_event_editability_detail::isEditableEvent(event, isWritable);
}

}  // namespace TembraCore::CalendarEventEditability
