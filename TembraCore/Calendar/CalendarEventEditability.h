#pragma once

#include <vector>

#include "TembraCore/Calendar/RemoteAttendee.h"
#include "TembraCore/Models/CalendarRecords.h"

// Whether the user may change an event: its details only when they organise it, its reminders
// whoever organises it; neither for an event the source does not identify, nor a virtual one.
namespace TembraCore::CalendarEventEditability {

// The stored attendee list; empty when absent or unreadable.
std::vector<RemoteAttendee> attendees(const CalendarEvent& event);
// An attendee marked organiser but not self decides it; else an organiser address that matches
// none of the self attendees' (canonical forms compared). With nothing to go on, the user
// organises.
bool isOrganizedByAnotherUser(const CalendarEvent& event);
// `isWritable`: the event's source can take writes.
bool canEditDetails(const CalendarEvent& event, bool isWritable);
bool canEditReminders(const CalendarEvent& event, bool isWritable);

}  // namespace TembraCore::CalendarEventEditability
