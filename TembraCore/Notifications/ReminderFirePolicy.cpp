#include "TembraCore/Notifications/ReminderFirePolicy.h"

#include <algorithm>
#include <unordered_map>

namespace TembraCore {

std::string reminderIdentifier(const std::string& eventId, std::int64_t leadMinutes) {
    return "tembra.reminder." + eventId + "." + std::to_string(leadMinutes);
}

std::string reminderIdentifier(const ScheduledReminder& row) {
    if (row.identifier)
        return *row.identifier;
    return reminderIdentifier(row.calendarEventId.value_or(""), row.leadMinutes.value_or(0));
}

namespace ReminderFirePolicy {
namespace reminder_fire_policy_detail {

bool fireOrder(const Fire& a, const Fire& b) {
    if (a.firesAtMs != b.firesAtMs)
        return a.firesAtMs < b.firesAtMs;
    return a.identifier < b.identifier;
}

void sortFires(std::vector<Fire>& fires) {
    std::stable_sort(fires.begin(), fires.end(), fireOrder);
}

}  // namespace reminder_fire_policy_detail

std::size_t FireKeyHash::operator()(const FireKey& key) const noexcept {
    return std::hash<std::string>{}(key.identifier) ^
           (std::hash<std::int64_t>{}(key.firesAtMs) * 0x9E3779B97F4A7C15ull);
}

FireKeySet Batch::keys() const {
    FireKeySet keys;
    for (const auto* list : {&presented, &skipped})
        for (const Fire& fire : *list)
            keys.insert({fire.identifier, fire.firesAtMs});
    return keys;
}

std::vector<Fire> fires(const std::vector<ScheduledReminder>& ledger) {
    std::vector<Fire> result;
    for (const ScheduledReminder& row : ledger) {
        if (row.deletedAt || !row.calendarEventId || !row.firesAtMs)
            continue;
        result.push_back({*row.calendarEventId, *row.firesAtMs, reminderIdentifier(row),
                          row.leadMinutes.value_or(0)});
    }
    return result;
}

Batch batch(std::int64_t nowMs, const std::vector<Fire>& fires, const FireKeySet& handled) {
    using reminder_fire_policy_detail::sortFires;
    std::vector<Fire> stale;
    std::vector<const Fire*> fresh;
    for (const Fire& fire : fires) {
        if (fire.firesAtMs > nowMs || handled.contains({fire.identifier, fire.firesAtMs}))
            continue;
        // Compared without subtracting the fire time, so a row from the far past cannot overflow.
        const bool isStale = fire.firesAtMs < nowMs - staleAfterMs;
        if (isStale)
            stale.push_back(fire);
        else
            fresh.push_back(&fire);
    }
    // Per event the latest lead; between equal times the smaller identifier.
    std::unordered_map<std::string, const Fire*> chosen;
    for (const Fire* fire : fresh) {
        auto [at, inserted] = chosen.try_emplace(fire->calendarEventId, fire);
        if (inserted)
            continue;
        const Fire* held = at->second;
        if (fire->firesAtMs > held->firesAtMs ||
            (fire->firesAtMs == held->firesAtMs && fire->identifier < held->identifier))
            at->second = fire;
    }
    Batch result;
    result.skipped = std::move(stale);
    for (const Fire* fire : fresh) {
        if (chosen.at(fire->calendarEventId) == fire)
            result.presented.push_back(*fire);
        else
            result.skipped.push_back(*fire);
    }
    sortFires(result.presented);
    sortFires(result.skipped);
    return result;
}

std::optional<std::int64_t> nextFireAtMs(std::int64_t nowMs, const std::vector<Fire>& fires) {
    std::optional<std::int64_t> next;
    for (const Fire& fire : fires)
        if (fire.firesAtMs > nowMs && (!next || fire.firesAtMs < *next))
            next = fire.firesAtMs;
    return next;
}

LedgerDedupe dedupeLedger(const std::vector<ScheduledReminder>& rows) {
    std::vector<std::string> identifiers;
    identifiers.reserve(rows.size());
    std::unordered_map<std::string, std::string> smallestId;
    for (const ScheduledReminder& row : rows) {
        identifiers.push_back(reminderIdentifier(row));
        auto [at, inserted] = smallestId.try_emplace(identifiers.back(), row.id);
        if (!inserted && row.id < at->second)
            at->second = row.id;
    }
    LedgerDedupe result;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ScheduledReminder& row = rows[index];
        const std::string& identifier = identifiers[index];
        // Two rows of one identifier with the same id cannot both be kept: the first one is.
        if (row.id == smallestId.at(identifier) && !result.byIdentifier.contains(identifier)) {
            result.kept.push_back(row);
            result.byIdentifier.emplace(identifier, row);
        } else {
            result.duplicateIds.push_back(row.id);
        }
    }
    return result;
}

bool isDifferentMeeting(const std::optional<CalendarSourceKey>& a,
                        const std::optional<CalendarSourceKey>& b) {
    return !a || !b || *a != *b;
}

}  // namespace ReminderFirePolicy
}  // namespace TembraCore
