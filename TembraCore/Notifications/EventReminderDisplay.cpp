#include "TembraCore/Notifications/EventReminderDisplay.h"

#include "TembraCore/Calendar/RemoteCalendarEvent.h"
#include "TembraCore/Notifications/EventReminderLeads.h"

namespace TembraCore::EventReminderDisplay {
namespace event_reminder_display_detail {

// Every reminder with minutes inside the accepted range, e-mail ones included: the detail shows
// what the calendar will do, even where this computer will not pop anything up.
std::vector<Entry> entries(const std::vector<RemoteReminder>& reminders) {
    std::vector<Entry> shown;
    for (const RemoteReminder& reminder : reminders) {
        if (!reminder.minutes || *reminder.minutes < 0 ||
            *reminder.minutes > EventReminderLeads::maxLeadMinutes)
            continue;
        shown.push_back({*reminder.minutes, reminder.method});
    }
    return shown;
}

}  // namespace event_reminder_display_detail

Resolution resolve(const std::optional<std::string>& remindersJson,
                   const std::optional<std::string>& sourceDefaultRemindersJson) {
    using event_reminder_display_detail::entries;
    const auto envelope = EventReminderEnvelope::decode(remindersJson);
    if (!envelope)
        return None{};
    if (!envelope->useDefault) {
        auto own = entries(envelope->overrides);
        if (own.empty())
            return None{};
        return Reminders{std::move(own), false};
    }
    const auto defaults = RemoteReminder::decodeList(sourceDefaultRemindersJson);
    if (!defaults)
        return UnknownDefault{};
    auto shown = entries(*defaults);
    if (shown.empty())
        return UnknownDefault{};
    return Reminders{std::move(shown), true};
}

}  // namespace TembraCore::EventReminderDisplay
