#pragma once

// The JSON the Google writer sends to Calendar API v3 and the three replies it reads back. Bodies
// are compact with sorted keys. A key given null is sent as null, which makes Google clear that
// member; a key left out leaves the member as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "TembraCore/Calendar/CalendarEditModel.h"

namespace TembraCore::GoogleEventWriteBodies {

// One guest: the trimmed address and whatever else is known of them; nothing for a blank address.
// Whether the guest is the owner or the organiser is Google's to say, never written.
std::optional<nlohmann::json> attendeeEntry(const AttendeeDraft& attendee);
std::vector<nlohmann::json> attendeeEntries(const std::vector<AttendeeDraft>& attendees);

// Nothing for unspecified reminders; the defaults; or sanitised pop-up overrides.
std::optional<nlohmann::json> remindersObject(const ReminderDraft& reminders);

// The instant's date in the calendar as "yyyy-MM-dd".
std::string dayString(std::int64_t ms, const GregorianCalendar& calendar);

struct StartEnd {
    nlohmann::json start;
    nlohmann::json end;
};
// All-day: dates in the draft's zone, the end date exclusive (the day after the last). Timed:
// UTC date-times with the draft's zone identifier.
StartEnd startEndObjects(const CalendarEventDraft& draft);
// Adds nulls for the form not in use, so a patch switching between timed and all-day clears it.
nlohmann::json withNulledOtherForm(nlohmann::json object, bool isAllDay);

// The bodies; each throws what the JSON writer throws (text that is not UTF-8, say).
std::string insertBody(const CalendarEventDraft& draft);
std::string patchBody(const CalendarEventDraft& draft);
// `startMs`/`endMs`: the series master's times as read back (all-day ones in storage form, the
// end exclusive), already shifted.
std::string seriesPatchBody(const CalendarEventDraft& draft, std::int64_t startMs,
                            std::int64_t endMs, bool isAllDay);
// Unspecified reminders turn every reminder off here: a reminder-only edit is always a choice.
std::string remindersPatchBody(const ReminderDraft& reminders);

// The "id" text of an insert reply; nothing without one. Throws `TembraError` networkFailed when
// the reply is not a JSON object.
std::optional<std::string> eventId(std::string_view insertResponse);
// The "recurringEventId" text of an event; nothing otherwise, also for a reply that is not JSON.
std::optional<std::string> recurringEventId(std::string_view eventBody);

struct SeriesTimes {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool isAllDay = false;  // the start's form

    bool operator==(const SeriesTimes&) const = default;
};
// Both "start" and "end" readable, else nothing.
std::optional<SeriesTimes> seriesTimes(std::string_view eventBody);

}  // namespace TembraCore::GoogleEventWriteBodies
