#include "TembraCore/Notifications/ReminderPlan.h"

namespace TembraCore {

std::string PlannedReminder::id() const {
    return eventId + "." + std::to_string(leadMinutes);
}

const ReminderPlan& ReminderPlan::empty() {
    static const ReminderPlan plan{};
    return plan;
}

}  // namespace TembraCore
