#pragma once

// Records the wish to be reminded when a meeting starts, so that recording can begin then: the
// event's reminder override is enabled and carries a lead of zero minutes. The meeting detector
// then plans the event's reminders from the override.

#include <memory>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class EventReminderOverrideRepository;
class EventReminderLeadTimeRepository;

class RecordingReminderArmer {
  public:
    RecordingReminderArmer(std::shared_ptr<EventReminderOverrideRepository> overrides,
                           std::shared_ptr<EventReminderLeadTimeRepository> leadTimes);

    // The id of the event's override. Both writes are one transaction: when the zero lead cannot
    // be written the override is left as it was, so a failed arm never enables an override whose
    // old leads would replace the event's own reminders. Throws the database error.
    std::string arm(const std::string& eventId) const;

  private:
    std::shared_ptr<EventReminderOverrideRepository> overrides_;
    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes_;
    TembraLogger log_{"reminders"};
};

}  // namespace TembraCore
