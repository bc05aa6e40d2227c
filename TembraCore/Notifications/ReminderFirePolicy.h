#pragma once

// Which due reminder fires the application shows itself, which it drops as stale, and when it
// wakes next: pure decisions over ledger rows, so the fire scheduler stays a thin timer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "TembraCore/Calendar/CalendarSourceKey.h"
#include "TembraCore/Models/ReminderRecords.h"

namespace TembraCore {

// "tembra.reminder.", the event id, a full stop and the lead: names a ledger row, the operating
// system's request and a fire alike.
std::string reminderIdentifier(const std::string& eventId, std::int64_t leadMinutes);
// A ledger row's key: its stored identifier, or the one built from its event and lead.
std::string reminderIdentifier(const ScheduledReminder& row);

namespace ReminderFirePolicy {

// A fire more than five minutes late is dropped silently.
inline constexpr std::int64_t staleAfterMs = 300'000;

struct Fire {
    std::string calendarEventId;
    std::int64_t firesAtMs = 0;  // ms since 1970 UTC
    std::string identifier;
    std::int64_t leadMinutes = 0;

    bool operator==(const Fire&) const = default;
};

// Once handled, a fire is not considered again unless its ledger row moves to another time.
struct FireKey {
    std::string identifier;
    std::int64_t firesAtMs = 0;

    bool operator==(const FireKey&) const = default;
};

struct FireKeyHash {
    std::size_t operator()(const FireKey& key) const noexcept;
};
using FireKeySet = std::unordered_set<FireKey, FireKeyHash>;

struct Batch {
    std::vector<Fire> presented;  // to show now, by (firesAtMs, identifier)
    std::vector<Fire> skipped;    // to mark handled unshown, by (firesAtMs, identifier)

    FireKeySet keys() const;
    bool operator==(const Batch&) const = default;
};

struct LedgerDedupe {
    std::vector<ScheduledReminder> kept;                    // in input order
    std::map<std::string, ScheduledReminder> byIdentifier;  // identifier to kept row
    std::vector<std::string> duplicateIds;                  // ids of the other rows, in order
};

// Live rows with an event and a time, in row order.
std::vector<Fire> fires(const std::vector<ScheduledReminder>& ledger);
// The due, unhandled fires: per event the latest fresh one is shown, the rest skipped.
Batch batch(std::int64_t nowMs, const std::vector<Fire>& fires, const FireKeySet& handled);
// The earliest fire strictly after now, handled or not.
std::optional<std::int64_t> nextFireAtMs(std::int64_t nowMs, const std::vector<Fire>& fires);
// Per identifier the row with the smallest id is kept; the others are duplicates.
LedgerDedupe dedupeLedger(const std::vector<ScheduledReminder>& rows);
// False only when both keys are present and name the same event.
bool isDifferentMeeting(const std::optional<CalendarSourceKey>& a,
                        const std::optional<CalendarSourceKey>& b);

}  // namespace ReminderFirePolicy
}  // namespace TembraCore
