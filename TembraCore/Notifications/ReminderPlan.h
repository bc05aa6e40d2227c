#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TembraCore/Repositories/ReminderRepositories.h"

namespace TembraCore {

// One reminder to deliver: `leadMinutes` before the event's start (0 = at the start).
struct PlannedReminder {
    std::string eventId;
    std::int64_t fireAtMs = 0;  // ms since 1970 UTC: eventStartMs - leadMinutes * 60000
    std::int64_t leadMinutes = 0;
    std::string eventTitle;
    std::int64_t eventStartMs = 0;  // ms since 1970 UTC

    // The event id, a full stop and the lead ("e1.10").
    std::string id() const;

    bool operator==(const PlannedReminder&) const = default;
};

// The planner's result: reminders by fire time, then event id, then lead.
struct ReminderPlan {
    std::vector<PlannedReminder> reminders;
    bool soundEnabled = true;
    ReminderChimeVariant soundVariant = ReminderChimeVariant::dash;

    // No reminders, with the default sound.
    static const ReminderPlan& empty();

    bool operator==(const ReminderPlan&) const = default;
};

}  // namespace TembraCore
