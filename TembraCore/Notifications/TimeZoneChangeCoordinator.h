#pragma once

// Decides what a system time change means for the account: reminders planned in wall-clock terms
// are always re-planned; a display zone that follows the system repaints; a pinned display zone
// is offered a switch to the new system zone, unless the user already kept it for that pair.

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Notifications/DisplayTimeZone.h"
#include "TembraCore/Notifications/TimeZoneChangeObserver.h"

namespace TembraCore {

class NotificationCenter;

class TimeZoneChangeCoordinator {
  public:
    using PreferenceSource = std::function<DisplayTimeZone()>;
    using Reconcile = std::function<Async::Task<void>()>;
    // Pinned identifier, new system identifier.
    using OfferSwitch = std::function<void(const std::string&, const std::string&)>;

    // Runs on the main actor; `center` outlives the coordinator.
    TimeZoneChangeCoordinator(NotificationCenter& center, PreferenceSource preference,
                              Reconcile reconcileReminders, OfferSwitch offerSwitch);

    // Returns once the reminder reconcile has run.
    Async::Task<void> handle(SystemTimeChange change);
    // The user kept `pinned` when the system moved to `system`: that pair is not offered again
    // while this coordinator lives.
    void decline(const std::string& pinned, const std::string& system);

  private:
    void evaluateOffer(const std::string& systemIdentifier);

    NotificationCenter* center_;
    PreferenceSource preference_;
    Reconcile reconcileReminders_;
    OfferSwitch offerSwitch_;
    TembraLogger log_{"time"};
    std::set<std::pair<std::string, std::string>> declinedPairs_;  // (pinned, system)
};

}  // namespace TembraCore
