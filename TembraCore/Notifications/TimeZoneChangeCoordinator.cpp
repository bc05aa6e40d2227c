#include "TembraCore/Notifications/TimeZoneChangeCoordinator.h"

#include "TembraCore/Calendar/GregorianCalendar.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

TimeZoneChangeCoordinator::TimeZoneChangeCoordinator(NotificationCenter& center,
                                                     PreferenceSource preference,
                                                     Reconcile reconcileReminders,
                                                     OfferSwitch offerSwitch)
    : center_(&center),
      preference_(std::move(preference)),
      reconcileReminders_(std::move(reconcileReminders)),
      offerSwitch_(std::move(offerSwitch)) {}

Async::Task<void> TimeZoneChangeCoordinator::handle(SystemTimeChange change) {
    if (const auto* zone = change.zoneChange()) {
        log_.info("system time zone changed " + zone->previous + " -> " + zone->next);
        evaluateOffer(zone->next);
    }
    auto reconcile = reconcileReminders_();
    co_await std::move(reconcile);
}

void TimeZoneChangeCoordinator::evaluateOffer(const std::string& systemIdentifier) {
    const auto zone = preference_();
    if (zone.isFollowSystem()) {
        // The display zone moved with the system.
        center_->post(displayTimeContextChanged);
        return;
    }
    const auto& pinned = *zone.pinnedIdentifier();
    if (pinned == systemIdentifier)
        return;
    if (!GregorianCalendar::inTimeZone(pinned)) {
        log_.info("pinned zone " + pinned + " is unknown to the OS; no switch offer");
        return;
    }
    if (declinedPairs_.contains({pinned, systemIdentifier}))
        return;
    offerSwitch_(pinned, systemIdentifier);
}

void TimeZoneChangeCoordinator::decline(const std::string& pinned, const std::string& system) {
    declinedPairs_.emplace(pinned, system);
}

}  // namespace TembraCore
