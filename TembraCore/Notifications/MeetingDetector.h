#pragma once

// Plans the reminders of the coming hours: one per event and lead whose time has not come yet,
// from the event's own leads, the account's fallback lead, per-event overrides and the device's
// delivery switches. Keeps no state and touches neither the ledger nor the operating system.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/AutoRecordPolicy.h"
#include "TembraCore/Notifications/ReminderPlan.h"
#include "TembraCore/Notifications/ReminderPreferenceStores.h"

namespace TembraCore {

class ReminderPreferencesRepository;
class EventReminderOverrideRepository;
class EventReminderLeadTimeRepository;

// The merged calendar's events in a window, as the application reads them.
class UpcomingEventsReading {
  public:
    virtual ~UpcomingEventsReading() = default;
    virtual Async::Task<std::vector<UpcomingEvent>> upcomingEvents(std::int64_t fromMs,
                                                                   double horizonSeconds) = 0;
};

class MeetingDetector {
  public:
    static constexpr std::size_t maxLeadTimesPerEvent = 10;
    static constexpr std::int64_t msPerMinute = 60'000;

    using DeliveryPrefs = std::function<Async::Task<ReminderDeliveryPreferences>()>;

    MeetingDetector(std::shared_ptr<UpcomingEventsReading> events,
                    std::shared_ptr<ReminderPreferencesRepository> preferences,
                    std::shared_ptr<EventReminderOverrideRepository> overrides,
                    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes,
                    DeliveryPrefs deliveryPrefs);

    // Reminders from `nowMs` (ms since 1970 UTC) over the next `horizonSeconds`, in firing
    // order. Throws the database error of a failed read or the events reader's own error.
    Async::Task<ReminderPlan> plan(std::int64_t nowMs, double horizonSeconds) const;

  private:
    // Event id to the sorted, capped lead times of its enabled override; at most two reads.
    std::map<std::string, std::vector<std::int64_t>> overrideLeads(
        const std::vector<UpcomingEvent>& events) const;
    ReminderPlan assemble(std::int64_t nowMs, const ReminderDeliveryPreferences& delivery,
                          const ReminderPreferences& preferences,
                          const std::vector<UpcomingEvent>& events) const;

    std::shared_ptr<UpcomingEventsReading> events_;
    std::shared_ptr<ReminderPreferencesRepository> preferences_;
    std::shared_ptr<EventReminderOverrideRepository> overrides_;
    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes_;
    DeliveryPrefs deliveryPrefs_;
    TembraLogger log_{"reminder"};
};

}  // namespace TembraCore
