#include "TembraCore/Queries/SeriesRecordingsQuery.h"

#include <limits>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

SeriesRecordingsQuery::SeriesRecordingsQuery(const TranscriptionRepository& transcriptions)
    : transcriptions_(&transcriptions) {}

std::vector<SeriesRecordingRow> SeriesRecordingsQuery::recordings(
    const std::string& icalUid) const {
    if (icalUid.empty())
        return {};
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(
            "    SELECT t.id AS id, t.event_snapshot_title AS title, t.event_snapshot_start_ms AS "
            "start_ms,\n"
            "           t.state AS state,\n"
            "           (SELECT COUNT(*) FROM summaries s\n"
            "              WHERE s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status "
            "= 'completed') AS completed_count,\n"
            "           (SELECT COUNT(*) FROM summaries s\n"
            "              WHERE s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status "
            "= 'pending') AS pending_count\n"
            "    FROM transcriptions t\n"
            "    WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL AND t.ical_uid = ?\n"
            "    ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC",
            {icalUid});
    });
    std::vector<SeriesRecordingRow> rows;
    for (const auto& row : found)
        rows.push_back({row.text("id"), row.optionalText("title"), row.optionalInteger("start_ms"),
                        row.optionalInteger("completed_count").value_or(0) > 0,
                        row.optionalInteger("pending_count").value_or(0) > 0,
                        row.optionalText("state")});
    return rows;
}

std::int64_t SeriesRecordingsQuery::earlierInSeriesCount(
    const std::vector<SeriesRecordingRow>& rows, const std::string& currentId) {
    const auto current = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& row) { return row.id == currentId; });
    if (current == rows.end() || !current->startMs)
        return 0;
    const auto start = *current->startMs;
    return std::count_if(rows.begin(), rows.end(), [&](const SeriesRecordingRow& row) {
        return row.id != currentId &&
               row.startMs.value_or(std::numeric_limits<std::int64_t>::min()) < start;
    });
}

}  // namespace TembraCore
