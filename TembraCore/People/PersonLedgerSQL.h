#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/ActionItems/ActionItemBuckets.h"
#include "TembraCore/ActionItems/UrgencyClassifier.h"
#include "TembraCore/Calendar/GregorianCalendar.h"

namespace TembraCore {

// One open action item as a person ledger shows it.
struct LedgerItem {
    std::string id;
    std::string text;                         // "" when the item has no description
    std::optional<std::string> meetingLabel;  // title of the item's live recording
    std::optional<std::int64_t> dueDateMs;    // ms since 1970 UTC
    std::optional<std::string> dueDateText;
    UrgencyBucket urgency = UrgencyBucket::none;
    std::optional<std::string> personId;
    std::optional<std::string> transcriptionId;
    bool isExtracted = false;  // came out of a summary rather than typed in
    std::optional<std::int64_t> createdAtMs;

    // Reads the ledger columns of a row; the urgency is taken at `nowMs` in the calendar.
    static LedgerItem fromRow(const SQLite::Row& row, std::int64_t nowMs,
                              const GregorianCalendar& calendar);
    // The same for many rows of one call, with the day boundaries taken once.
    static LedgerItem fromRow(const SQLite::Row& row, const UrgencyClassifier& urgency);

    bool isDueByToday() const {
        return urgency == UrgencyBucket::overdue || urgency == UrgencyBucket::dueToday;
    }
    bool isOverdue() const { return urgency == UrgencyBucket::overdue; }
    LedgerItem withDue(std::optional<std::int64_t> newDueDateMs,
                       std::optional<std::string> newDueDateText, UrgencyBucket newUrgency) const;

    bool operator==(const LedgerItem&) const = default;
};

// Ledger lists keyed by canonical person id.
using LedgerByPerson = std::map<std::string, std::vector<LedgerItem>>;

struct OpenItemsCount {
    std::int64_t total = 0;  // always yoursForThem + theyOweYou
    std::int64_t yoursForThem = 0;
    std::int64_t theyOweYou = 0;

    static const OpenItemsCount zero;

    bool operator==(const OpenItemsCount&) const = default;
};

struct CorpusLedger {
    LedgerByPerson theyOweYou;  // by the assignee's canonical person
    LedgerByPerson youOweThem;  // by the creditor's, or each meeting attendee's, canonical person

    static const CorpusLedger empty;

    // Everyone with anything open in either direction.
    std::set<std::string> personIds() const;

    bool operator==(const CorpusLedger&) const = default;
};

// The fragments every ledger statement is built from. A merged person is an alias of the person
// it was merged into (over any number of hops): its items count for the survivor.
namespace PersonLedgerSQL {

// `ledger_alias(id)`: the bound person and everyone merged into it, deleted or not.
extern const std::string ledgerAliasCTE;
extern const std::string ledgerAliasIds;
// `canon(alias_id, canonical_id)`: every live, unmerged person to itself and everyone merged into
// it to that person; a chain that ends in a deleted person has no row.
extern const std::string canonCTE;
extern const std::string openPredicate;
extern const std::string selectColumns;
extern const std::string orderBy;
extern const std::string transcriptJoin;

// Owed to a person of `aliasIds` explicitly, or, with no explicit creditor, from a calendar
// meeting such a person took part in. `aliasIds` is inserted twice.
std::string owedToClause(const std::string& aliasIds);

// Bound ids are kept this far below SQLite's bound-parameter limit.
inline constexpr std::size_t maxBoundIds = 500;
// The inside of "IN (...)" for a set of ids: one "?" per id with the ids appended to `arguments`,
// or, for a set past `maxBoundIds`, one bound JSON array read with json_each.
std::string idList(const std::set<std::string>& ids, std::vector<SQLite::Value>& arguments);

// Groups ledger rows (with `ledger_person_id`) in row order: rows without a person are skipped,
// and each person lists an item once.
LedgerByPerson groupByPerson(const std::vector<SQLite::Row>& rows, std::int64_t nowMs,
                             const GregorianCalendar& calendar);

}  // namespace PersonLedgerSQL

}  // namespace TembraCore
