#pragma once

// Keeps the operating system's pending reminder notifications in step with the reminder ledger
// (`scheduled_reminders`): `apply` writes a plan into the ledger, then every reconcile cancels
// what is no longer wanted, recreates what drifted and schedules what is missing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Notifications/ReminderFirePolicy.h"
#include "TembraCore/Notifications/ReminderPlan.h"

namespace TembraCore {

class ScheduledReminderRepository;

struct ReminderNotificationContent {
    std::string title;
    std::optional<std::string> subtitle;

    bool operator==(const ReminderNotificationContent&) const = default;
};

struct NotificationRequest {
    // The user-info key under which a request carries its `fireAtMs`.
    static constexpr std::string_view fireAtUserInfoKey = "tembra.reminder.fireAtMs";

    std::string identifier;  // the operating system replaces a pending request of the same name
    std::string title;
    std::optional<std::string> subtitle;
    std::string body;
    std::int64_t fireAtMs = 0;    // ms since 1970 UTC, grace included
    std::string deepLinkEventId;  // may be empty
    bool soundEnabled = true;
    ReminderChimeVariant soundVariant = ReminderChimeVariant::dash;

    // Seconds from `nowMs` to the fire time, at least 1.
    double triggerInterval(std::int64_t nowMs) const;

    bool operator==(const NotificationRequest&) const = default;
};

// The operating system's notifications, as far as reminders go.
class NotificationScheduling {
  public:
    virtual ~NotificationScheduling() = default;
    // How many reminder requests the operating system may hold.
    virtual int pendingCap() const = 0;
    // Pending requests whose identifiers begin with "tembra.reminder.".
    virtual Async::Task<std::set<std::string>> pendingIdentifiers() = 0;
    // Those of them that carry a fire time under `fireAtUserInfoKey`.
    virtual Async::Task<std::map<std::string, std::int64_t>> pendingFireTimes() = 0;
    virtual Async::Task<void> schedule(NotificationRequest request) = 0;
    virtual Async::Task<void> cancel(std::vector<std::string> identifiers) = 0;
};

// Who shows a reminder first: the application (the operating system's copy waits `graceMs`
// longer) or the operating system at the planned time.
struct PresentationHandoff {
    static constexpr std::int64_t defaultGraceMs = 45'000;

    bool isAppOwned = true;
    std::int64_t appGraceMs = defaultGraceMs;

    static PresentationHandoff appOwned(std::int64_t graceMs) { return {true, graceMs}; }
    static PresentationHandoff osOwned() { return {false, 0}; }
    std::int64_t graceMs() const { return isAppOwned ? appGraceMs : 0; }

    bool operator==(const PresentationHandoff&) const = default;
};

class NotificationScheduler : public Async::Actor {
  public:
    using Clock = std::function<std::int64_t()>;  // ms since 1970 UTC
    using ResolveContent =
        std::function<Async::Task<std::map<std::string, ReminderNotificationContent>>(
            std::vector<std::string> eventIds)>;

    struct Sound {
        bool enabled = true;
        ReminderChimeVariant variant = ReminderChimeVariant::dash;
    };

    NotificationScheduler(std::shared_ptr<NotificationScheduling> osScheduler,
                          std::shared_ptr<ScheduledReminderRepository> ledger, Clock now,
                          PresentationHandoff handoff, ResolveContent resolveContent);

    // Writes the plan into the ledger, then reconciles with its titles and sound.
    Async::Task<void> apply(ReminderPlan plan);
    Async::Task<void> reconcile();
    // `titles`: event id to title, for requests whose content cannot be resolved.
    Async::Task<void> reconcile(std::map<std::string, std::string> titles, bool soundEnabled,
                                ReminderChimeVariant soundVariant);
    Async::Task<void> reconcileIgnoringErrors();
    // Presentation goes to the operating system at the planned times; a failure is logged.
    Async::Task<void> handOffToSystem();
    // The live ledger rows as fires, for the application's own fire scheduler.
    std::vector<ReminderFirePolicy::Fire> ledgerFires() const;

    // The earliest future ledger rows, at most `pendingCap`, by identifier.
    std::map<std::string, ScheduledReminder> desiredLedger() const;
    // Remembers the desired rows' fire times and gives the drift part of the reconcile line.
    std::string driftSummary(const std::vector<std::int64_t>& driftMs,
                             const std::vector<std::int64_t>& osWantMs,
                             const std::map<std::string, ScheduledReminder>& desired);

    // Fire times of the desired rows at the end of the last complete reconcile.
    const std::map<std::string, std::int64_t>& lastLedgerFires() const { return lastLedgerFires_; }
    PresentationHandoff handoff() const { return handoff_; }

  private:
    void writeLedger(const ReminderPlan& plan);
    Async::Task<std::map<std::string, ReminderNotificationContent>> resolveContents(
        std::vector<std::string> identifiers,
        const std::map<std::string, ScheduledReminder>& desired);
    NotificationRequest request(const ScheduledReminder& row,
                                const std::map<std::string, ReminderNotificationContent>& contents,
                                const std::map<std::string, std::string>& titles, bool soundEnabled,
                                ReminderChimeVariant soundVariant) const;

    std::shared_ptr<NotificationScheduling> osScheduler_;
    std::shared_ptr<ScheduledReminderRepository> ledger_;
    Clock now_;
    PresentationHandoff handoff_;
    ResolveContent resolveContent_;
    TembraLogger log_{"reminder"};
    Sound lastSound_;
    std::map<std::string, std::int64_t> lastLedgerFires_;
};

}  // namespace TembraCore
