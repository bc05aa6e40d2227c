#include "TembraCore/Notifications/MeetingDetector.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "TembraCore/Repositories/ReminderRepositories.h"

namespace TembraCore {
namespace meeting_detector_detail {

// The start minus the lead, or nothing when that leaves the 64-bit range: fallback and override
// leads come from synced rows and are only raised to 0, so they can be arbitrarily large.
std::optional<std::int64_t> fireTime(std::int64_t startsAtMs, std::int64_t leadMinutes) {
    std::int64_t leadMs = 0;
    std::int64_t fireAtMs = 0;
    if (__builtin_mul_overflow(leadMinutes, MeetingDetector::msPerMinute, &leadMs) ||
        __builtin_sub_overflow(startsAtMs, leadMs, &fireAtMs))
        return std::nullopt;
    return fireAtMs;
}

std::vector<std::int64_t> distinctSortedCapped(std::vector<std::int64_t> leads) {
    std::sort(leads.begin(), leads.end());
    leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
    if (leads.size() > MeetingDetector::maxLeadTimesPerEvent)
        leads.resize(MeetingDetector::maxLeadTimesPerEvent);
    return leads;
}

}  // namespace meeting_detector_detail

MeetingDetector::MeetingDetector(std::shared_ptr<UpcomingEventsReading> events,
                                 std::shared_ptr<ReminderPreferencesRepository> preferences,
                                 std::shared_ptr<EventReminderOverrideRepository> overrides,
                                 std::shared_ptr<EventReminderLeadTimeRepository> leadTimes,
                                 DeliveryPrefs deliveryPrefs)
    : events_(std::move(events)),
      preferences_(std::move(preferences)),
      overrides_(std::move(overrides)),
      leadTimes_(std::move(leadTimes)),
      deliveryPrefs_(std::move(deliveryPrefs)) {}

Async::Task<ReminderPlan> MeetingDetector::plan(std::int64_t nowMs, double horizonSeconds) const {
    const ReminderDeliveryPreferences delivery = co_await deliveryPrefs_();
    if (!delivery.notificationsEnabled) {
        log_.debug("reminder plan empty — device notifications disabled");
        co_return ReminderPlan::empty();
    }
    const ReminderPreferences preferences = preferences_->current();
    const std::vector<UpcomingEvent> events =
        co_await events_->upcomingEvents(nowMs, horizonSeconds);
    co_return assemble(nowMs, delivery, preferences, events);
}

std::map<std::string, std::vector<std::int64_t>> MeetingDetector::overrideLeads(
    const std::vector<UpcomingEvent>& events) const {
    std::map<std::string, std::vector<std::int64_t>> byEvent;
    if (events.empty())
        return byEvent;
    // All-day events are asked about too: their overrides simply go unused.
    std::vector<std::string> eventIds;
    std::set<std::string> seen;
    for (const UpcomingEvent& event : events)
        if (seen.insert(event.id).second)
            eventIds.push_back(event.id);
    const auto overrides = overrides_->enabledOverrides(eventIds);
    if (overrides.empty())
        return byEvent;
    std::vector<std::string> overrideIds;
    for (const auto& override : overrides)
        overrideIds.push_back(override.id);
    std::map<std::string, std::vector<std::int64_t>> byOverride;
    for (const auto& leadTime : leadTimes_->leadTimes(overrideIds))
        if (leadTime.overrideId)
            byOverride[*leadTime.overrideId].push_back(
                std::max<std::int64_t>(leadTime.leadMinutes, 0));

    for (const auto& override : overrides) {
        if (!override.calendarEventId)
            continue;
        std::vector<std::int64_t> leads;
        if (const auto found = byOverride.find(override.id); found != byOverride.end())
            leads = found->second;
        std::sort(leads.begin(), leads.end());
        if (leads.size() > maxLeadTimesPerEvent) {
            log_.error("event " + *override.calendarEventId + " has " +
                       std::to_string(leads.size()) + " lead times (> " +
                       std::to_string(maxLeadTimesPerEvent) + "); capping");
            leads.resize(maxLeadTimesPerEvent);
        }
        // An enabled override without lead times leaves the event on its own leads.
        if (!leads.empty())
            byEvent[*override.calendarEventId] = std::move(leads);
    }
    return byEvent;
}

ReminderPlan MeetingDetector::assemble(std::int64_t nowMs,
                                       const ReminderDeliveryPreferences& delivery,
                                       const ReminderPreferences& preferences,
                                       const std::vector<UpcomingEvent>& events) const {
    using meeting_detector_detail::distinctSortedCapped;
    using meeting_detector_detail::fireTime;
    const std::int64_t fallbackLead =
        std::max<std::int64_t>(preferences.meetingDetectorLeadMinutes, 0);
    const auto overridden = overrideLeads(events);

    ReminderPlan plan;
    for (const UpcomingEvent& event : events) {
        if (event.isAllDay)
            continue;
        std::vector<std::int64_t> leads;
        if (const auto found = overridden.find(event.id); found != overridden.end()) {
            // The override says exactly when to remind: no start reminder is added.
            leads = found->second;
        } else {
            if (event.reminderLeadsMinutes && !event.reminderLeadsMinutes->empty())
                leads.assign(event.reminderLeadsMinutes->begin(),
                             event.reminderLeadsMinutes->end());
            else
                leads.push_back(fallbackLead);
            if (delivery.alsoRemindAtStart)
                leads.push_back(0);
        }
        for (const std::int64_t lead : distinctSortedCapped(std::move(leads))) {
            const auto fireAtMs = fireTime(event.startsAtMs, lead);
            if (!fireAtMs) {
                log_.warn("reminder lead of " + std::to_string(lead) + " min for event " +
                          event.id + " leaves the time range; skipped");
                continue;
            }
            if (*fireAtMs >= nowMs)
                plan.reminders.push_back(
                    {event.id, *fireAtMs, lead, event.title, event.startsAtMs});
        }
    }
    std::sort(plan.reminders.begin(), plan.reminders.end(),
              [](const PlannedReminder& a, const PlannedReminder& b) {
                  return std::tie(a.fireAtMs, a.eventId, a.leadMinutes) <
                         std::tie(b.fireAtMs, b.eventId, b.leadMinutes);
              });
    plan.soundEnabled = preferences.soundEnabled;
    plan.soundVariant = reminderChimeVariant(preferences.soundName);
    return plan;
}

}  // namespace TembraCore
