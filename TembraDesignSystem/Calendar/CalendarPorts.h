#pragma once

// What the calendar screens read and write through, as far as the shell's composition carries it:
// the merged calendar's reader, the event-recordings reader of event detail, the calendars an event
// may be created in and the interval a calendar screen asks sync to cover. The calendar screens'
// own work gives the readers their operations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore {
// The calendar model's values that the composition's event callbacks carry.
struct FederatedEvent;
struct EventOverviewRendering;
struct CalendarEventDraft;
struct CalendarEventEdit;
struct CalendarReminderEdit;
}  // namespace TembraCore

namespace TembraDesignSystem {

// Events of the merged calendar; also answers whether a calendar is connected.
class CalendarReading {
  public:
    virtual ~CalendarReading() = default;
};

// The calendar screen's surface model (mode, focused date, load state, filter).
class CalendarSurfaceModel;

// Recordings linked to a calendar event.
class EventRecordingReading {
  public:
    virtual ~EventRecordingReading() = default;
};

// A calendar an event may be created in.
struct EventComposerSource {
    std::string id;
    std::string label;
    bool supportsDefaultReminders = false;
    std::vector<std::int64_t> defaultReminderLeads;  // minutes before the start
    bool supportsAttendees = false;
    std::optional<std::string> email;
    friend bool operator==(const EventComposerSource&, const EventComposerSource&) = default;
};

// A span of time a calendar screen shows, in epoch milliseconds (UTC), end exclusive.
struct DateInterval {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

}  // namespace TembraDesignSystem
