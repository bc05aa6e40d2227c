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

std::optional<std::vector<std::int64_t>> leads(const std::optional<std::string>& remindersJson) {
    const auto envelope = EventReminderEnvelope::decode(remindersJson);
    if (!envelope || envelope->useDefault)
        return std::nullopt;
    return leads(envelope->overrides);
}

std::optional<std::vector<std::int64_t>> leads(
    const std::optional<std::string>& remindersJson,
    const std::optional<std::string>& sourceDefaultRemindersJson) {
    const auto envelope = EventReminderEnvelope::decode(remindersJson);
    if (!envelope)
        return std::nullopt;
    if (envelope->useDefault)
        return defaultLeads(sourceDefaultRemindersJson);
    return leads(envelope->overrides);
}

std::optional<std::vector<std::int64_t>> defaultLeads(
    const std::optional<std::string>& sourceDefaultRemindersJson) {
    if (!sourceDefaultRemindersJson || sourceDefaultRemindersJson->empty())
        return std::nullopt;
    const auto reminders = RemoteReminder::decodeList(sourceDefaultRemindersJson);
    if (!reminders)
        return std::nullopt;
    return leads(*reminders);
}

}  // namespace TembraCore::EventReminderLeads
