#include <utility>

#include "TembraCore/Repositories/ActionItemRepository.h"

namespace TembraCore {

namespace action_item_ledger_detail {

Async::Task<LedgerByPerson> noLedgers() {
    co_return LedgerByPerson();
}

}  // namespace action_item_ledger_detail

Async::Task<LedgerByPerson> ActionItemRepository::assignedLedgerByPersonAsync(
    std::set<std::string> excludingPersonIds, std::int64_t nowMs, GregorianCalendar calendar) {
    using namespace PersonLedgerSQL;
    std::vector<SQLite::Value> arguments;
    std::string sql = "    WITH " + canonCTE + "\n    SELECT " + selectColumns +
                      ", canon.canonical_id AS ledger_person_id FROM action_items ai " +
                      transcriptJoin +
                      "\n    JOIN canon ON canon.alias_id = ai.person_id\n    WHERE ai.person_id "
                      "IS NOT NULL AND " +
                      openPredicate;
    if (!excludingPersonIds.empty())
        sql += " AND canon.canonical_id NOT IN (" + idList(excludingPersonIds, arguments) + ")";
    sql += " ORDER BY " + orderBy;
    return readAsync([sql = std::move(sql), arguments = std::move(arguments), nowMs,
                      calendar = std::move(calendar)](SQLite::Connection& db) {
        const auto rows = db.fetchAll(sql, SQLite::Arguments(arguments));
        return groupByPerson(rows, nowMs, calendar);
    });
}

Async::Task<LedgerByPerson> ActionItemRepository::owedLedgerByPersonAsync(
    std::set<std::string> selfPersonIds, std::int64_t nowMs, GregorianCalendar calendar) {
    using namespace PersonLedgerSQL;
    if (selfPersonIds.empty())
        return action_item_ledger_detail::noLedgers();
    std::vector<SQLite::Value> arguments;
    // The four lists bind the same ids, in statement order.
    const auto selfList = [&] { return idList(selfPersonIds, arguments); };
    std::string sql = "    WITH " + canonCTE + "\n    SELECT * FROM (";
    sql += "\n        SELECT " + selectColumns +
           ", canon.canonical_id AS ledger_person_id FROM action_items ai " + transcriptJoin +
           "\n        JOIN canon ON canon.alias_id = ai.owed_to_person_id\n        WHERE "
           "ai.person_id IN (" +
           selfList() + ") AND " + openPredicate +
           " AND ai.owed_to_person_id IS NOT NULL AND canon.canonical_id NOT IN (" + selfList() +
           ")";
    sql += "\n        UNION ALL\n        SELECT " + selectColumns +
           ", canon.canonical_id AS ledger_person_id FROM action_items ai JOIN transcriptions t ON "
           "t.id = ai.transcription_id AND t.deleted_at IS NULL JOIN person_participations pp ON "
           "pp.source_event_id = t.source_event_id AND pp.deleted_at IS NULL AND "
           "pp.source_event_id IS NOT NULL JOIN canon ON canon.alias_id = pp.person_id\n        "
           "WHERE ai.person_id IN (" +
           selfList() + ") AND " + openPredicate +
           " AND ai.owed_to_person_id IS NULL AND canon.canonical_id NOT IN (" + selfList() + ")";
    sql += "\n    ) ORDER BY due_date_ms IS NULL, due_date_ms ASC, display_order ASC";
    return readAsync([sql = std::move(sql), arguments = std::move(arguments), nowMs,
                      calendar = std::move(calendar)](SQLite::Connection& db) {
        const auto rows = db.fetchAll(sql, SQLite::Arguments(arguments));
        return groupByPerson(rows, nowMs, calendar);
    });
}

}  // namespace TembraCore
