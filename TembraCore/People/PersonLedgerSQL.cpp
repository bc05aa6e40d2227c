#include "TembraCore/People/PersonLedgerSQL.h"

#include <nlohmann/json.hpp>

#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

LedgerItem LedgerItem::fromRow(const SQLite::Row& row, std::int64_t nowMs,
                               const GregorianCalendar& calendar) {
    return fromRow(row, UrgencyClassifier(nowMs, calendar));
}

LedgerItem LedgerItem::fromRow(const SQLite::Row& row, const UrgencyClassifier& urgency) {
    LedgerItem item;
    item.id = row.text("id");
    item.text = row.text("description");
    item.meetingLabel = row.optionalText("meeting");
    item.dueDateMs = row.optionalInteger("due_date_ms");
    item.dueDateText = row.optionalText("due_date_text");
    item.urgency = urgency.bucket(item.dueDateMs, std::nullopt);
    item.personId = row.optionalText("person_id");
    item.transcriptionId = row.optionalText("transcription_id");
    item.isExtracted = row.optionalText("summary_id").has_value();
    item.createdAtMs = row.optionalInteger("created_at");
    return item;
}

LedgerItem LedgerItem::withDue(std::optional<std::int64_t> newDueDateMs,
                               std::optional<std::string> newDueDateText,
                               UrgencyBucket newUrgency) const {
    auto copy = *this;
    copy.dueDateMs = newDueDateMs;
    copy.dueDateText = std::move(newDueDateText);
    copy.urgency = newUrgency;
    return copy;
}

const OpenItemsCount OpenItemsCount::zero{};
const CorpusLedger CorpusLedger::empty{};

std::set<std::string> CorpusLedger::personIds() const {
    std::set<std::string> ids;
    for (const auto& entry : theyOweYou)
        ids.insert(entry.first);
    for (const auto& entry : youOweThem)
        ids.insert(entry.first);
    return ids;
}

namespace PersonLedgerSQL {

const std::string ledgerAliasCTE =
    "RECURSIVE ledger_alias(id) AS (SELECT ? UNION SELECT p.id FROM persons p JOIN ledger_alias a "
    "ON p.merged_into_person_id = a.id)";
const std::string ledgerAliasIds = "SELECT id FROM ledger_alias";
const std::string canonCTE =
    "RECURSIVE canon(alias_id, canonical_id) AS (\n    SELECT id, id FROM persons WHERE deleted_at "
    "IS NULL AND merged_into_person_id IS NULL\n    UNION\n    SELECT p.id, c.canonical_id FROM "
    "persons p JOIN canon c ON p.merged_into_person_id = c.alias_id\n)";
const std::string openPredicate = "ai.completed_at_ms IS NULL AND ai.deleted_at IS NULL";
const std::string selectColumns =
    "ai.id, ai.description, ai.due_date_ms, ai.due_date_text, ai.person_id, ai.transcription_id,\n"
    "ai.summary_id, ai.created_at, ai.display_order, t.event_snapshot_title AS meeting";
const std::string orderBy = "ai.due_date_ms IS NULL, ai.due_date_ms ASC, ai.display_order ASC";
const std::string transcriptJoin =
    "LEFT JOIN transcriptions t ON t.id = ai.transcription_id AND t.deleted_at IS NULL";

std::string owedToClause(const std::string& aliasIds) {
    return "(ai.owed_to_person_id IN (" + aliasIds +
           ") OR (ai.owed_to_person_id IS NULL AND t.source_event_id IN (SELECT "
           "pp.source_event_id FROM person_participations pp WHERE pp.person_id IN (" +
           aliasIds + ") AND pp.deleted_at IS NULL AND pp.source_event_id IS NOT NULL)))";
}

std::string idList(const std::set<std::string>& ids, std::vector<SQLite::Value>& arguments) {
    if (ids.size() <= maxBoundIds) {
        for (const auto& id : ids)
            arguments.emplace_back(id);
        return placeholders(ids.size());
    }
    arguments.emplace_back(nlohmann::json(ids).dump());
    return "SELECT value FROM json_each(?)";
}

LedgerByPerson groupByPerson(const std::vector<SQLite::Row>& rows, std::int64_t nowMs,
                             const GregorianCalendar& calendar) {
    const UrgencyClassifier urgency(nowMs, calendar);
    LedgerByPerson ledgers;
    std::map<std::string, std::set<std::string>> taken;
    for (const auto& row : rows) {
        const auto personId = row.optionalText("ledger_person_id");
        if (!personId)
            continue;
        if (!taken[*personId].insert(row.text("id")).second)
            continue;
        ledgers[*personId].push_back(LedgerItem::fromRow(row, urgency));
    }
    return ledgers;
}

}  // namespace PersonLedgerSQL

}  // namespace TembraCore
