#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Calendar/RemoteAttendee.h"

namespace TembraCore {

// One guest of an event being written.
struct AttendeeDraft {
    std::string email;  // as entered or received, not trimmed
    std::optional<std::string> displayName;
    std::optional<std::string> responseStatus;  // passed through to the source unchanged
    bool isOptional = false;
    bool isSelf = false;
    bool isOrganizer = false;
    std::optional<std::string> comment;
    std::optional<std::int64_t> additionalGuests;
    bool isResource = false;

    bool operator==(const AttendeeDraft&) const = default;

    // Nothing when the source's attendee has no address, or one that is only whitespace.
    static std::optional<AttendeeDraft> fromRemote(const RemoteAttendee& remote);
};

// Whether a write replaces the guest list (an edited empty list removes every guest) or leaves it.
struct AttendeeListIntent {
    bool isEdited = false;
    std::vector<AttendeeDraft> attendees;  // meaningful only when edited

    static AttendeeListIntent untouched() { return {}; }
    static AttendeeListIntent edited(std::vector<AttendeeDraft> attendees) {
        return {true, std::move(attendees)};
    }

    // The addresses of an edited list in order; none for an untouched one.
    std::vector<std::string> emails() const;

    bool operator==(const AttendeeListIntent& other) const {
        return isEdited == other.isEdited && (!isEdited || attendees == other.attendees);
    }
};

// What a write says about reminders: explicit pop-ups (an empty list means none at all), the
// calendar's defaults, or nothing.
struct ReminderDraft {
    enum class Kind { overrides, unspecified, useDefault };
    Kind kind = Kind::unspecified;
    std::vector<std::int64_t> minutes;  // minutes before the start; meaningful only for overrides

    static ReminderDraft overridesOf(std::vector<std::int64_t> minutes) {
        return {Kind::overrides, std::move(minutes)};
    }
    static ReminderDraft unspecified() { return {}; }
    static ReminderDraft useDefault() { return {Kind::useDefault, {}}; }

    // Minutes from 0 to 28 days only, first occurrence kept, at most five.
    static std::vector<std::int64_t> sanitizedOverrides(const std::vector<std::int64_t>& minutes);
    static constexpr std::int64_t maxLeadMinutes = 40'320;
    static constexpr std::size_t maxOverrides = 5;

    // Nothing for unspecified, an empty list for the defaults, the sanitised overrides otherwise.
    std::optional<std::vector<std::int64_t>> leadMinutes() const;

    bool operator==(const ReminderDraft& other) const {
        return kind == other.kind && (kind != Kind::overrides || minutes == other.minutes);
    }
};

// The complete target state of one event.
struct CalendarEventDraft {
    std::string title;
    // For an all-day draft: the starts of the first and of the last day, in the draft's zone.
    std::int64_t startsAtMs = 0;
    std::int64_t endsAtMs = 0;
    bool isAllDay = false;
    std::string timeZoneIdentifier;  // IANA
    AttendeeListIntent attendees;
    std::optional<std::string> location;
    std::optional<std::string> notes;  // written as the event's description
    ReminderDraft reminders;

    bool operator==(const CalendarEventDraft&) const = default;

    // The zone the identifier names, or UTC for one the system does not know.
    GregorianCalendar timeZone() const;
    std::vector<std::string> attendeeEmails() const { return attendees.emails(); }
};

enum class CalendarEditScope { single, allEvents };

// Whether guests are e-mailed about a change; the raw texts are the values of Google's
// "sendUpdates".
enum class AttendeeNotification { all, none };
std::string_view rawValue(AttendeeNotification notification);
std::optional<AttendeeNotification> attendeeNotificationFromRawValue(std::string_view text);

struct CalendarEvent;

// A change to one existing event (an occurrence, or its whole series).
struct CalendarEventEdit {
    std::string eventId;  // the source's own id
    std::int64_t originalStartsAtMs = 0;
    std::int64_t originalEndsAtMs = 0;
    CalendarEventDraft draft;
    CalendarEditScope scope = CalendarEditScope::single;
    AttendeeNotification notify = AttendeeNotification::none;

    bool operator==(const CalendarEventEdit&) const = default;

    // The stored event moved to new times (all-day ones in storage form, as
    // `CalendarReschedule::moved` gives them), everything else kept, guests untouched. A missing
    // stored start counts as `nowMs` (the wall clock when absent), a missing end as one hour after
    // the start. All-day pairs become the starts of their first and last day in the named zone
    // (UTC when unknown).
    static CalendarEventEdit rescheduling(const CalendarEvent& event, std::int64_t startsAtMs,
                                          std::optional<std::int64_t> endsAtMs,
                                          const std::string& timeZoneIdentifier,
                                          CalendarEditScope scope, AttendeeNotification notify,
                                          ReminderDraft reminders = ReminderDraft::unspecified(),
                                          std::optional<std::int64_t> nowMs = std::nullopt);
};

// A change of one event's reminders only.
struct CalendarReminderEdit {
    std::string eventId;
    std::int64_t originalStartsAtMs = 0;
    ReminderDraft reminders;

    bool operator==(const CalendarReminderEdit&) const = default;
};

}  // namespace TembraCore
