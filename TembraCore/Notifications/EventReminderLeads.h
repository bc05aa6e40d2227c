#pragma once

#include <cstdint>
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

}  // namespace TembraCore::EventReminderLeads
