#include "TembraCore/Repositories/RecordingCascadeSteps.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

using Steps = RecordingCascadeSteps;

// Recordings still capturing are never retired: their rows are being written this very moment.
constexpr std::string_view retentionCandidatesSQL =
    "SELECT *, COALESCE(ended_at_ms, created_at) AS retention_age_ms FROM transcriptions\n"
    "WHERE deleted_at IS NULL AND ended_at_ms IS NOT NULL AND ended_at_ms < :cutoff\n"
    "  AND state IS NOT 'recording'\n"
    "UNION ALL\n"
    "SELECT *, COALESCE(ended_at_ms, created_at) AS retention_age_ms FROM transcriptions\n"
    "WHERE deleted_at IS NULL AND ended_at_ms IS NULL AND created_at < :cutoff\n"
    "  AND state IS NOT 'recording'\n"
    "ORDER BY retention_age_ms ASC";

// A retired recording may leave the file once no change of its rows still waits in the outbox:
// until then the sync engine may still need them to push the tombstones out.
constexpr std::string_view retiredWithoutPendingOutboxSQL =
    "    SELECT t.id FROM transcriptions t\n"
    "    WHERE t.deleted_at IS NOT NULL AND t.deleted_source = 'retention'\n"
    "      AND NOT EXISTS (SELECT 1 FROM sync_queue q\n"
    "                       WHERE q.table_name = 'transcriptions' AND q.row_id = t.id)\n"
    "      AND NOT EXISTS (SELECT 1 FROM transcript_segments c JOIN sync_queue q\n"
    "                        ON q.table_name = 'transcript_segments' AND q.row_id = c.id\n"
    "                       WHERE c.transcription_id = t.id)\n"
    "      AND NOT EXISTS (SELECT 1 FROM summaries c JOIN sync_queue q\n"
    "                        ON q.table_name = 'summaries' AND q.row_id = c.id\n"
    "                       WHERE c.transcription_id = t.id)\n"
    "      AND NOT EXISTS (SELECT 1 FROM action_items c JOIN sync_queue q\n"
    "                        ON q.table_name = 'action_items' AND q.row_id = c.id\n"
    "                       WHERE c.transcription_id = t.id)\n"
    "      AND NOT EXISTS (SELECT 1 FROM speaker_attributions c JOIN sync_queue q\n"
    "                        ON q.table_name = 'speaker_attributions' AND q.row_id = c.id\n"
    "                       WHERE c.transcription_id = t.id)\n"
    "    ORDER BY t.deleted_at ASC, t.id ASC\n"
    "    LIMIT ?";

constexpr std::string_view retiredSQL =
    "    SELECT t.id FROM transcriptions t\n"
    "    WHERE t.deleted_at IS NOT NULL AND t.deleted_source = 'retention'\n"
    "    ORDER BY t.deleted_at ASC, t.id ASC\n"
    "    LIMIT ?";

}  // namespace

std::string_view rawValue(RecordingTrashScope scope) {
    return scope == RecordingTrashScope::meetings ? "meetings" : "lectures";
}

std::optional<RecordingTrashScope> recordingTrashScopeFromRawValue(std::string_view text) {
    for (const auto scope : allRecordingTrashScopes)
        if (rawValue(scope) == text)
            return scope;
    return std::nullopt;
}

const std::string& userTrashPredicate() {
    static const std::string predicate = "(t.deleted_at IS NOT NULL\n AND t.deleted_source = '" +
                                         std::string(rawValue(TranscriptionTombstoneSource::user)) +
                                         "')";
    return predicate;
}

std::string sqlPredicate(RecordingTrashScope scope) {
    return "(" + userTrashPredicate() + " AND " +
           (scope == RecordingTrashScope::meetings ? "t.class_session_id IS NULL"
                                                   : "t.class_session_id IS NOT NULL") +
           ")";
}

const TrashedRecordingsPage& TrashedRecordingsPage::empty() {
    static const TrashedRecordingsPage page;
    return page;
}

RetentionCascadeCounts TranscriptionRepository::tombstoneForRetention(
    const std::string& transcriptionId) {
    const auto nowMs = UTCClock::nowMillis();
    return write(MutationOp::softDelete, [&](SQLite::Connection& db) {
        RetentionCascadeCounts counts;
        const auto state =
            db.fetchOne("SELECT state FROM transcriptions WHERE id = ? AND deleted_at IS NULL",
                        {transcriptionId});
        if (state && state->optionalText("state") == "recording")
            return counts;
        Steps steps(*this, db, nowMs);
        counts.segments = steps.softDeleteChildren(Steps::segments, transcriptionId, std::nullopt);
        counts.summaries =
            steps.softDeleteChildren(Steps::summaries, transcriptionId, std::nullopt);
        counts.actionItems = steps.softDeleteChildren(Steps::actionItems, transcriptionId,
                                                      ActionItemTombstoneSource::retention);
        counts.speakerAttributions =
            steps.softDeleteChildren(Steps::speakerAttributions, transcriptionId, std::nullopt);
        counts.parentTombstoned =
            steps.tombstoneParent(transcriptionId, TranscriptionTombstoneSource::retention)
                .has_value();
        return counts;
    });
}

std::vector<Transcription> TranscriptionRepository::retentionCandidates(std::int64_t cutoffMs) {
    return read([cutoffMs](SQLite::Connection& db) {
        return fetchRecords(db, std::string(retentionCandidatesSQL),
                            SQLite::Arguments(std::vector<std::pair<std::string, SQLite::Value>>{
                                {"cutoff", cutoffMs}}));
    });
}

std::vector<std::string> TranscriptionRepository::purgeRetiredRecordings(std::int64_t limit) {
    if (limit < 1)
        return {};
    const bool noEngine =
        SyncQueueGate::availability() == SyncQueueGate::DrainAvailability::noEngine;
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        std::vector<std::string> purged;
        const auto sql = noEngine ? retiredSQL : retiredWithoutPendingOutboxSQL;
        for (const auto& row : db.fetchAll(sql, {limit})) {
            auto id = row.text("id");
            if (hardDeleteRecording(id, db))
                purged.push_back(std::move(id));
        }
        return purged;
    });
}

void TranscriptionRepository::incrementalVacuum(std::int64_t pages) {
    const auto count = pages < 0 ? 0 : pages;
    try {
        pool()->writeWithoutTransaction([count](SQLite::Connection& db) {
            db.execute("PRAGMA incremental_vacuum(" + std::to_string(count) + ")");
        });
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

Async::Task<TrashedRecordingsPage> TranscriptionRepository::trashedRecordings(
    RecordingTrashScope scope, std::optional<TrashCursor> cursor, std::int64_t limit) {
    return readAsync([scope, cursor, limit](SQLite::Connection& db) {
        std::string sql =
            "    SELECT t.*,\n"
            "           (SELECT COUNT(*) FROM person_participations pp\n"
            "             WHERE pp.transcription_id = t.id) AS trash_participant_count\n"
            "    FROM transcriptions t\n    WHERE " +
            sqlPredicate(scope);
        std::vector<SQLite::Value> arguments;
        if (cursor) {
            sql += " AND (t.deleted_at, t.id) < (?, ?)";
            arguments.emplace_back(cursor->deletedAtMs);
            arguments.emplace_back(cursor->id);
        }
        sql += " ORDER BY t.deleted_at DESC, t.id DESC LIMIT ?";
        arguments.emplace_back(limit + 1);
        auto rows = db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));
        TrashedRecordingsPage page;
        if (static_cast<std::int64_t>(rows.size()) > limit) {
            rows.pop_back();
            page.hasMore = true;
        }
        for (const auto& row : rows) {
            const auto count = row.hasColumn("trash_participant_count")
                                   ? row.optionalInteger("trash_participant_count").value_or(0)
                                   : 0;
            page.rows.push_back({Transcription::fromRow(row), count});
        }
        if (page.hasMore && !page.rows.empty()) {
            const auto& last = page.rows.back().transcription;
            page.nextCursor = TrashCursor{last.deletedAt.value_or(0), last.id};
        }
        page.totalCount = db.fetchInteger("    SELECT COUNT(*) FROM transcriptions t WHERE " +
                                          sqlPredicate(scope))
                              .value_or(0);
        return page;
    });
}

Async::Task<std::vector<std::string>> TranscriptionRepository::trashedRecordingIds(
    std::int64_t deletedBefore, std::int64_t limit) {
    return readAsync([deletedBefore, limit](SQLite::Connection& db) {
        std::vector<std::string> ids;
        for (const auto& row : db.fetchAll("    SELECT t.id\n    FROM transcriptions t\n"
                                           "    WHERE " +
                                               userTrashPredicate() +
                                               "\n      AND t.deleted_at < ?\n"
                                               "    ORDER BY t.deleted_at ASC, t.id ASC\n"
                                               "    LIMIT ?",
                                           {deletedBefore, limit}))
            ids.push_back(row.text("id"));
        return ids;
    });
}

}  // namespace TembraCore
