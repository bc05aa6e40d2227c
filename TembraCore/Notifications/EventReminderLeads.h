#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Calendar/RemoteCalendarEvent.h"

namespace TembraCore::EventReminderLeads {

// Four weeks: a longer lead is ignored, as is a negative one.
inline constexpr std::int64_t maxLeadMinutes = 40'320;
// The methods that pop something up on this computer; a reminder without a method counts too.
const std::set<std::string>& acceptedMethods();

// The minutes of every reminder that has minutes from 0 to `maxLeadMinutes` and an accepted (or
// no) method, in input order, repeats kept: sorting and de-duplication are the planner's business.
std::vector<std::int64_t> leads(const std::vector<RemoteReminder>& reminders);

// The leads of an event's stored reminders. None when nothing decodes, and none when the event
// defers to its calendar's defaults, which this form does not know; an empty list when the event
// has reminders of its own but none usable.
std::optional<std::vector<std::int64_t>> leads(const std::optional<std::string>& remindersJson);

// As above, but an event that defers to its calendar takes the calendar's default leads.
std::optional<std::vector<std::int64_t>> leads(
    const std::optional<std::string>& remindersJson,
    const std::optional<std::string>& sourceDefaultRemindersJson);

// The leads of a calendar's default reminders (a bare JSON array): none for an absent, empty or
// undecodable text, otherwise the usable leads, possibly none at all.
std::optional<std::vector<std::int64_t>> defaultLeads(
    const std::optional<std::string>& sourceDefaultRemindersJson);

}  // namespace TembraCore::EventReminderLeads
