#include "TembraCore/Notifications/EventReminderLeads.h"

namespace TembraCore::EventReminderLeads {

const std::set<std::string>& acceptedMethods() {
    static const std::set<std::string> methods = {"popup", "notification"};
    return methods;
}

std::vector<std::int64_t> leads(const std::vector<RemoteReminder>& reminders) {
    std::vector<std::int64_t> kept;
    for (const RemoteReminder& reminder : reminders) {
        if (!reminder.minutes || *reminder.minutes < 0 || *reminder.minutes > maxLeadMinutes)
            continue;
        if (reminder.method && !acceptedMethods().contains(*reminder.method))
            continue;
        kept.push_back(*reminder.minutes);
    }
    return kept;
}

}  // namespace TembraCore::EventReminderLeads
