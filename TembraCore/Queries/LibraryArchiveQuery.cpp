#include "TembraCore/Queries/LibraryArchiveQuery.h"

#include "TembraCore/Repositories/SQLText.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

LibraryArchiveQuery::LibraryArchiveQuery(const TranscriptionRepository& transcriptions)
    : transcriptions_(&transcriptions) {}

LibraryArchiveTotals LibraryArchiveQuery::totals() const {
    const auto row = transcriptions_->read([](SQLite::Connection& db) {
        return db.fetchOne(
            "    SELECT COUNT(*) AS recordings,\n"
            "           COALESCE(SUM(t.duration_seconds), 0) AS duration_seconds,\n"
            "           COALESCE(SUM(CASE WHEN t.duration_seconds IS NULL THEN 1 ELSE 0 END), 0) "
            "AS unmeasured\n"
            "      FROM transcriptions t\n"
            "     WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL");
    });
    if (!row)
        return {};
    return {row->optionalInteger("recordings").value_or(0),
            row->optionalInteger("duration_seconds").value_or(0),
            row->optionalInteger("unmeasured").value_or(0) == 0};
}

std::map<std::string, LibraryMeetingFacts> LibraryArchiveQuery::meetingFacts(
    const std::vector<std::string>& ids) const {
    std::map<std::string, LibraryMeetingFacts> facts;
    if (ids.empty())
        return facts;
    transcriptions_->read([&](SQLite::Connection& db) {
        for (std::size_t start = 0; start < ids.size(); start += batchSize) {
            const auto end = std::min(ids.size(), start + batchSize);
            std::vector<SQLite::Value> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                             ids.begin() + static_cast<std::ptrdiff_t>(end));
            const auto sql =
                "    SELECT t.id AS id,\n"
                "           t.duration_seconds AS duration_seconds,\n"
                "           (SELECT COUNT(*) FROM action_items a\n"
                "             WHERE a.transcription_id = t.id\n"
                "               AND a.deleted_at IS NULL\n"
                "               AND a.completed_at_ms IS NULL) AS open_actions\n"
                "      FROM transcriptions t\n"
                "     WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL\n"
                "       AND t.id IN (" +
                placeholders(batch.size()) + ")";
            for (const auto& row : db.fetchAll(sql, SQLite::Arguments(std::move(batch))))
                facts[row.text("id")] = {row.optionalInteger("duration_seconds"),
                                         row.optionalInteger("open_actions").value_or(0)};
        }
    });
    return facts;
}

}  // namespace TembraCore
