#include "TembraCore/Notifications/NotificationScheduler.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <tuple>
#include <utility>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {
namespace notification_scheduler_detail {

constexpr std::int64_t driftToleranceMs = 1'000;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";  // U+2026

// a - b, pinned to the 64-bit range: times read back from the operating system are not trusted
// to be sane, and a wild one must read as drifted rather than overflow.
std::int64_t difference(std::int64_t a, std::int64_t b) {
    const __int128 wide = static_cast<__int128>(a) - b;
    if (wide > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (wide < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(wide);
}

std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::string range(const std::vector<std::int64_t>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return std::to_string(*low) + std::string(ellipsis) + std::to_string(*high);
}

}  // namespace notification_scheduler_detail

double NotificationRequest::triggerInterval(std::int64_t nowMs) const {
    const double seconds =
        static_cast<double>(notification_scheduler_detail::difference(fireAtMs, nowMs)) / 1000.0;
    return std::max(seconds, 1.0);
}

NotificationScheduler::NotificationScheduler(std::shared_ptr<NotificationScheduling> osScheduler,
                                             std::shared_ptr<ScheduledReminderRepository> ledger,
                                             Clock now, PresentationHandoff handoff,
                                             ResolveContent resolveContent)
    : osScheduler_(std::move(osScheduler)),
      ledger_(std::move(ledger)),
      now_(std::move(now)),
      handoff_(handoff),
      resolveContent_(std::move(resolveContent)) {}

Async::Task<void> NotificationScheduler::apply(ReminderPlan plan) {
    co_await enter();
    writeLedger(plan);
    lastSound_ = {plan.soundEnabled, plan.soundVariant};
    std::map<std::string, std::string> titles;
    for (const PlannedReminder& reminder : plan.reminders)
        titles.try_emplace(reminder.eventId, reminder.eventTitle);
    const bool soundEnabled = plan.soundEnabled;
    const ReminderChimeVariant soundVariant = plan.soundVariant;
    co_await reconcile(std::move(titles), soundEnabled, soundVariant);
}

void NotificationScheduler::writeLedger(const ReminderPlan& plan) {
    const auto current = ReminderFirePolicy::dedupeLedger(ledger_->fetchAll());

    std::vector<std::string> identifiers;
    std::map<std::string, const PlannedReminder*> planned;
    for (const PlannedReminder& reminder : plan.reminders) {
        auto identifier = reminderIdentifier(reminder.eventId, reminder.leadMinutes);
        // The first reminder of an identifier keeps it.
        if (planned.try_emplace(identifier, &reminder).second)
            identifiers.push_back(std::move(identifier));
    }

    std::vector<ScheduledReminder> upserts;
    for (const std::string& identifier : identifiers) {
        const PlannedReminder& reminder = *planned.at(identifier);
        const auto kept = current.byIdentifier.find(identifier);
        if (kept != current.byIdentifier.end() && kept->second.identifier == identifier &&
            kept->second.firesAtMs == reminder.fireAtMs &&
            kept->second.leadMinutes == reminder.leadMinutes)
            continue;
        // A row found through its built key is rewritten once with its identifier filled in.
        ScheduledReminder row = kept != current.byIdentifier.end()
                                    ? kept->second
                                    : ScheduledReminder::make(reminder.eventId, std::nullopt,
                                                              std::nullopt, std::nullopt);
        row.firesAtMs = reminder.fireAtMs;
        row.identifier = identifier;
        row.leadMinutes = reminder.leadMinutes;
        upserts.push_back(std::move(row));
    }

    std::vector<std::string> deletions;
    for (const ScheduledReminder& row : current.kept)
        if (!planned.contains(reminderIdentifier(row)))
            deletions.push_back(row.id);
    deletions.insert(deletions.end(), current.duplicateIds.begin(), current.duplicateIds.end());

    ledger_->applyBatch(std::move(upserts), std::move(deletions));
}

Async::Task<void> NotificationScheduler::reconcile() {
    co_await enter();
    std::map<std::string, std::string> titles;
    const Sound sound = lastSound_;
    co_await reconcile(std::move(titles), sound.enabled, sound.variant);
}

Async::Task<void> NotificationScheduler::reconcile(std::map<std::string, std::string> titles,
                                                   bool soundEnabled,
                                                   ReminderChimeVariant soundVariant) {
    using notification_scheduler_detail::difference;
    using notification_scheduler_detail::driftToleranceMs;
    using notification_scheduler_detail::plus;
    co_await enter();
    const std::map<std::string, ScheduledReminder> desired = desiredLedger();
    const std::map<std::string, std::int64_t> pendingTimes =
        co_await osScheduler_->pendingFireTimes();
    const std::set<std::string> pending = co_await osScheduler_->pendingIdentifiers();

    std::vector<std::string> stale;
    for (const std::string& identifier : pending)
        if (!desired.contains(identifier))
            stale.push_back(identifier);
    if (!stale.empty()) {
        std::vector<std::string> cancelled = stale;
        co_await osScheduler_->cancel(std::move(cancelled));
    }

    const std::int64_t graceMs = handoff_.graceMs();
    std::vector<std::string> drifted;
    std::vector<std::int64_t> driftMs;
    std::vector<std::int64_t> osWantMs;
    for (const std::string& identifier : pending) {
        const auto row = desired.find(identifier);
        const auto pendingAt = pendingTimes.find(identifier);
        // A request without a stored fire time cannot be judged, so it is left alone.
        if (row == desired.end() || pendingAt == pendingTimes.end() || !row->second.firesAtMs)
            continue;
        const std::int64_t ledgerAt = *row->second.firesAtMs;
        const std::int64_t drift = difference(pendingAt->second, plus(ledgerAt, graceMs));
        if (drift > -driftToleranceMs && drift < driftToleranceMs)
            continue;
        drifted.push_back(identifier);
        driftMs.push_back(drift);
        osWantMs.push_back(difference(pendingAt->second, ledgerAt));
    }
    if (!drifted.empty()) {
        std::vector<std::string> cancelled = drifted;
        co_await osScheduler_->cancel(std::move(cancelled));
    }

    std::vector<std::string> toSchedule;
    for (const auto& entry : desired)
        if (!pending.contains(entry.first))
            toSchedule.push_back(entry.first);
    toSchedule.insert(toSchedule.end(), drifted.begin(), drifted.end());

    std::vector<std::string> resolving = toSchedule;
    const std::map<std::string, ReminderNotificationContent> contents =
        co_await resolveContents(std::move(resolving), desired);
    // A failed schedule ends the reconcile here: nothing is logged and the remembered ledger
    // fires stay those of the last complete reconcile.
    for (const std::string& identifier : toSchedule) {
        NotificationRequest next =
            request(desired.at(identifier), contents, titles, soundEnabled, soundVariant);
        co_await osScheduler_->schedule(std::move(next));
    }

    const std::string suffix = driftSummary(driftMs, osWantMs, desired);
    log_.debug("reminder reconcile: desired=" + std::to_string(desired.size()) +
               " cap=" + std::to_string(osScheduler_->pendingCap()) + " scheduled=" +
               std::to_string(toSchedule.size()) + " cancelled=" + std::to_string(stale.size()) +
               " drift-recreated=" + std::to_string(drifted.size()) + suffix);
}

Async::Task<void> NotificationScheduler::reconcileIgnoringErrors() {
    try {
        co_await reconcile();
    } catch (...) {
        // Dropped on purpose: the next reconcile tries again.
    }
}

Async::Task<void> NotificationScheduler::handOffToSystem() {
    co_await enter();
    handoff_ = PresentationHandoff::osOwned();
    bool failed = false;
    try {
        co_await reconcile();
    } catch (...) {
        failed = true;
    }
    if (failed)
        log_.debug("reminder OS handoff reconcile failed (non-fatal; requests stay grace-offset)");
}

std::vector<ReminderFirePolicy::Fire> NotificationScheduler::ledgerFires() const {
    return ReminderFirePolicy::fires(ledger_->fetchAll());
}

std::map<std::string, ScheduledReminder> NotificationScheduler::desiredLedger() const {
    const std::int64_t nowMs = now_();
    std::vector<ScheduledReminder> future;
    for (ScheduledReminder& row : ledger_->fetchAll())
        if (row.firesAtMs.value_or(0) >= nowMs)
            future.push_back(std::move(row));
    std::stable_sort(
        future.begin(), future.end(), [](const ScheduledReminder& a, const ScheduledReminder& b) {
            return std::make_tuple(a.firesAtMs.value_or(0), a.identifier.value_or(std::string())) <
                   std::make_tuple(b.firesAtMs.value_or(0), b.identifier.value_or(std::string()));
        });
    auto deduped = ReminderFirePolicy::dedupeLedger(future);
    if (!deduped.duplicateIds.empty())
        log_.warn("reminder ledger holds " + std::to_string(deduped.duplicateIds.size()) +
                  " duplicate row(s); the next apply sweeps them");
    std::map<std::string, ScheduledReminder> desired;
    const auto cap = static_cast<std::size_t>(std::max(osScheduler_->pendingCap(), 0));
    for (ScheduledReminder& row : deduped.kept) {
        if (desired.size() >= cap)
            break;
        auto key = reminderIdentifier(row);
        desired.emplace(std::move(key), std::move(row));
    }
    return desired;
}

std::string NotificationScheduler::driftSummary(
    const std::vector<std::int64_t>& driftMs, const std::vector<std::int64_t>& osWantMs,
    const std::map<std::string, ScheduledReminder>& desired) {
    using notification_scheduler_detail::difference;
    using notification_scheduler_detail::range;
    std::vector<std::int64_t> ledgerMoved;
    std::map<std::string, std::int64_t> fires;
    for (const auto& entry : desired) {
        if (!entry.second.firesAtMs)
            continue;
        const std::int64_t at = *entry.second.firesAtMs;
        const auto before = lastLedgerFires_.find(entry.first);
        if (before != lastLedgerFires_.end() && before->second != at)
            ledgerMoved.push_back(difference(at, before->second));
        fires.emplace(entry.first, at);
    }
    lastLedgerFires_ = std::move(fires);
    if (driftMs.empty())
        return {};
    std::string suffix = " drift-ms=" + range(driftMs) + " os-want=" + range(osWantMs) +
                         " grace=" + std::to_string(handoff_.graceMs()) +
                         " ledger-moved=" + std::to_string(ledgerMoved.size());
    if (!ledgerMoved.empty())
        suffix += " by=" + range(ledgerMoved);
    return suffix;
}

Async::Task<std::map<std::string, ReminderNotificationContent>>
NotificationScheduler::resolveContents(std::vector<std::string> identifiers,
                                       const std::map<std::string, ScheduledReminder>& desired) {
    std::vector<std::string> eventIds;
    std::set<std::string> seen;
    for (const std::string& identifier : identifiers) {
        const auto row = desired.find(identifier);
        if (row == desired.end() || !row->second.calendarEventId ||
            row->second.calendarEventId->empty())
            continue;
        if (seen.insert(*row->second.calendarEventId).second)
            eventIds.push_back(*row->second.calendarEventId);
    }
    if (eventIds.empty() || !resolveContent_)
        co_return std::map<std::string, ReminderNotificationContent>{};
    co_return co_await resolveContent_(std::move(eventIds));
}

NotificationRequest NotificationScheduler::request(
    const ScheduledReminder& row,
    const std::map<std::string, ReminderNotificationContent>& contents,
    const std::map<std::string, std::string>& titles, bool soundEnabled,
    ReminderChimeVariant soundVariant) const {
    const std::string eventId = row.calendarEventId.value_or("");
    const std::int64_t lead = row.leadMinutes.value_or(0);
    NotificationRequest request;
    request.identifier = row.identifier.value_or(reminderIdentifier(eventId, lead));
    const auto content = contents.find(eventId);
    const auto title = titles.find(eventId);
    if (content != contents.end()) {
        request.title = content->second.title;
        request.subtitle = content->second.subtitle;
    } else {
        request.title = title != titles.end() ? title->second : "Upcoming meeting";
    }
    request.body = lead < 1 ? "Starting now" : "Starts in " + std::to_string(lead) + " min";
    request.fireAtMs =
        notification_scheduler_detail::plus(row.firesAtMs.value_or(now_()), handoff_.graceMs());
    request.deepLinkEventId = eventId;
    request.soundEnabled = soundEnabled;
    request.soundVariant = soundVariant;
    return request;
}

}  // namespace TembraCore
