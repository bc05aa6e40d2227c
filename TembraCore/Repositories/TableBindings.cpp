#include "TembraCore/Repositories/TableBindings.h"

#include <set>

namespace TembraCore {

template class BaseRepository<Transcription>;
template class SyncedRepository<Transcription>;
template class BaseRepository<TranscriptSegment>;
template class SyncedRepository<TranscriptSegment>;
template class BaseRepository<ActionItem>;
template class SyncedRepository<ActionItem>;
template class BaseRepository<ActionItemPref>;
template class SyncedRepository<ActionItemPref>;
template class BaseRepository<SpeakerAttribution>;
template class SyncedRepository<SpeakerAttribution>;
template class BaseRepository<Person>;
template class SyncedRepository<Person>;
template class BaseRepository<PersonParticipation>;
template class SyncedRepository<PersonParticipation>;
template class BaseRepository<AccountStateEntry>;
template class SyncedRepository<AccountStateEntry>;
template class BaseRepository<ReminderPreferences>;
template class SyncedRepository<ReminderPreferences>;
template class BaseRepository<EventReminderOverride>;
template class SyncedRepository<EventReminderOverride>;
template class BaseRepository<EventReminderLeadTime>;
template class SyncedRepository<EventReminderLeadTime>;
template class BaseRepository<ScheduledReminder>;
template class SyncedRepository<ScheduledReminder>;
template class BaseRepository<WikiEntry>;
template class SyncedRepository<WikiEntry>;
template class BaseRepository<KnownSpeaker>;

namespace {

// "?" once per value, joined with ",", and the values to bind in the same order.
template <class Values>
std::pair<std::string, SQLite::Arguments> placeholderList(const Values& values) {
    std::string placeholders;
    std::vector<SQLite::Value> arguments;
    for (const auto& value : values) {
        placeholders += placeholders.empty() ? "?" : ",?";
        arguments.emplace_back(value);
    }
    return {placeholders, SQLite::Arguments(std::move(arguments))};
}

constexpr std::string_view recordingsInProgressSQL =
    "SELECT * FROM transcriptions\nWHERE deleted_at IS NULL AND state = ?\nORDER BY "
    "COALESCE(started_at_ms, created_at) ASC";
constexpr std::string_view standaloneRecordingsSQL =
    "SELECT * FROM transcriptions\nWHERE deleted_at IS NULL AND source_event_id IS NULL AND "
    "(origin IS NULL OR origin != 'imported')\nORDER BY COALESCE(started_at_ms, created_at) ASC";
constexpr std::string_view newestFirst =
    ")\nORDER BY COALESCE(started_at_ms, created_at) DESC, id DESC";

// An empty lookup answers without a read.
Async::Task<std::map<std::string, std::string>> noTitles() {
    co_return std::map<std::string, std::string>();
}

Async::Task<std::set<CalendarSourceKey>> noKeys() {
    co_return std::set<CalendarSourceKey>();
}

}  // namespace

std::vector<Transcription> TranscriptionRepository::recordingsInProgress() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, std::string(recordingsInProgressSQL), {"recording"});
    });
}

Async::Task<std::vector<Transcription>> TranscriptionRepository::recordingsInProgressAsync() {
    return readAsync([](SQLite::Connection& db) {
        return fetchRecords(db, std::string(recordingsInProgressSQL), {"recording"});
    });
}

std::vector<Transcription> TranscriptionRepository::standaloneRecordings() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, std::string(standaloneRecordingsSQL));
    });
}

Async::Task<std::vector<Transcription>> TranscriptionRepository::standaloneRecordingsAsync() {
    return readAsync([](SQLite::Connection& db) {
        return fetchRecords(db, std::string(standaloneRecordingsSQL));
    });
}

std::vector<Transcription> TranscriptionRepository::recordings(
    const std::vector<std::string>& classSessionIds) {
    if (classSessionIds.empty())
        return {};
    const auto [placeholders, arguments] = placeholderList(classSessionIds);
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM transcriptions\nWHERE deleted_at IS NULL AND "
                            "class_session_id IN (" +
                                placeholders + std::string(newestFirst),
                            arguments);
    });
}

std::vector<Transcription> TranscriptionRepository::recentRecordings(
    const std::vector<std::string>& classSessionIds, std::int64_t limit) {
    if (classSessionIds.empty() || limit < 1)
        return {};
    auto [placeholders, arguments] = placeholderList(classSessionIds);
    arguments.positional.emplace_back(limit);
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM transcriptions\nWHERE deleted_at IS NULL AND "
                            "class_session_id IN (" +
                                placeholders + std::string(newestFirst) + "\nLIMIT ?",
                            arguments);
    });
}

std::map<std::string, std::string> TranscriptionRepository::latestRecordingIds(
    const std::vector<std::string>& classSessionIds) {
    std::map<std::string, std::string> latest;
    if (classSessionIds.empty())
        return latest;
    const auto [placeholders, arguments] = placeholderList(classSessionIds);
    const auto rows = read([&](SQLite::Connection& db) {
        return db.fetchAll(
            "    SELECT id, class_session_id FROM transcriptions\n    WHERE "
            "deleted_at IS NULL AND class_session_id IN (" +
                placeholders + ")\n    ORDER BY COALESCE(started_at_ms, created_at) DESC, id DESC",
            arguments);
    });
    for (const auto& row : rows) {
        const auto id = row.optionalText("id");
        const auto session = row.optionalText("class_session_id");
        if (id && session)
            latest.emplace(*session, *id);
    }
    return latest;
}

std::optional<std::string> TranscriptionRepository::latestRecordingId(
    const std::string& classSessionId) {
    return read([&](SQLite::Connection& db) {
        return db.fetchText(
            "SELECT id FROM transcriptions\nWHERE deleted_at IS NULL AND "
            "class_session_id = ?\nORDER BY COALESCE(started_at_ms, created_at) "
            "DESC\nLIMIT 1",
            {classSessionId});
    });
}

std::optional<std::string> TranscriptionRepository::classSessionId(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) -> std::optional<std::string> {
        const auto row = db.fetchOne(
            "SELECT class_session_id FROM transcriptions\nWHERE deleted_at IS NULL AND id = ?",
            {transcriptionId});
        if (!row)
            return std::nullopt;
        return row->optionalText("class_session_id");
    });
}

Async::Task<std::map<std::string, std::string>> TranscriptionRepository::snapshotTitlesByIdAsync(
    std::set<std::string> transcriptionIds) {
    if (transcriptionIds.empty())
        return noTitles();
    auto list = placeholderList(transcriptionIds);
    auto sql = "    SELECT id, event_snapshot_title\n    FROM transcriptions\n    WHERE id IN (" +
               list.first + ") AND deleted_at IS NULL\n      AND event_snapshot_title IS NOT NULL";
    return readAsync(
        [sql = std::move(sql), arguments = std::move(list.second)](SQLite::Connection& db) {
            std::map<std::string, std::string> titles;
            for (const auto& row : db.fetchAll(sql, arguments))
                titles[row.text("id")] = row.text("event_snapshot_title");
            return titles;
        });
}

Async::Task<std::vector<LinkableMeeting>> TranscriptionRepository::linkableMeetingsAsync(
    std::int64_t limit) {
    return readAsync([limit](SQLite::Connection& db) {
        const auto rows = db.fetchAll(
            "    SELECT id, event_snapshot_title AS title, event_snapshot_start_ms AS start_ms\n"
            "    FROM transcriptions\n    WHERE deleted_at IS NULL AND class_session_id IS NULL\n"
            "    ORDER BY event_snapshot_start_ms DESC, created_at DESC\n    LIMIT ?",
            {limit});
        std::vector<LinkableMeeting> meetings;
        meetings.reserve(rows.size());
        for (const auto& row : rows)
            meetings.push_back({row.text("id"),
                                row.optionalText("title").value_or("Untitled meeting"),
                                row.optionalInteger("start_ms")});
        return meetings;
    });
}

Async::Task<std::set<CalendarSourceKey>> TranscriptionRepository::sourceKeysWithRecordingsAsync(
    std::vector<CalendarSourceKey> keys) {
    std::string pairPlaceholders;
    std::vector<SQLite::Value> pairArguments;
    std::vector<std::string> localIds;
    for (const auto& key : keys) {
        if (const auto* source = std::get_if<CalendarSourceKey::Source>(&key.value)) {
            pairPlaceholders += pairPlaceholders.empty() ? "(?, ?)" : ", (?, ?)";
            pairArguments.emplace_back(source->sourceSub);
            pairArguments.emplace_back(source->eventId);
        } else {
            localIds.push_back(std::get<CalendarSourceKey::Local>(key.value).calendarEventId);
        }
    }
    if (pairArguments.empty() && localIds.empty())
        return noKeys();
    auto locals = placeholderList(localIds);
    return readAsync([pairPlaceholders, pairs = SQLite::Arguments(std::move(pairArguments)),
                      locals = std::move(locals)](SQLite::Connection& db) {
        std::set<CalendarSourceKey> recorded;
        if (!pairPlaceholders.empty()) {
            const auto rows = db.fetchAll(
                "    SELECT DISTINCT source_sub, source_event_id\n    FROM transcriptions\n"
                "    WHERE deleted_at IS NULL\n"
                "      AND source_sub IS NOT NULL AND source_event_id IS NOT NULL\n"
                "      AND (source_sub, source_event_id) IN (VALUES " +
                    pairPlaceholders + ")",
                pairs);
            for (const auto& row : rows)
                recorded.insert(
                    CalendarSourceKey::source(row.text("source_sub"), row.text("source_event_id")));
        }
        if (!locals.first.empty()) {
            const auto rows = db.fetchAll(
                "    SELECT DISTINCT calendar_event_id\n    FROM transcriptions\n"
                "    WHERE deleted_at IS NULL\n      AND calendar_event_id IN (" +
                    locals.first + ")",
                locals.second);
            for (const auto& row : rows)
                recorded.insert(CalendarSourceKey::local(row.text("calendar_event_id")));
        }
        return recorded;
    });
}

namespace {

std::int64_t nonNegative(std::int64_t limit) {
    return limit < 0 ? 0 : limit;
}

// The rows of the full-text searches: live segments whose recording is live too, so a trashed
// recording's transcript is never offered.
std::string searchSource() {
    const std::string index(TranscriptSegmentRepository::searchIndexTable);
    return "FROM transcript_segments s\nJOIN " + index +
           " f ON f.rowid = s.rowid\nJOIN transcriptions t ON t.id = s.transcription_id\nWHERE " +
           index + " MATCH ?\n  AND s.deleted_at IS NULL\n  AND t.deleted_at IS NULL\n";
}

}  // namespace

TranscriptSegment TranscriptSegmentRepository::upsert(TranscriptSegment segment) {
    return insert(std::move(segment));
}

TranscriptSegmentRepository::BatchWriteOutcome TranscriptSegmentRepository::upsertBatch(
    std::vector<TranscriptSegment> segments) {
    return applyBatch(std::move(segments), {});
}

std::vector<TranscriptSegment> TranscriptSegmentRepository::segments(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM transcript_segments\nWHERE transcription_id = ? AND "
                            "deleted_at IS NULL\nORDER BY sequence ASC, start_ms ASC",
                            {transcriptionId});
    });
}

void TranscriptSegmentRepository::softDelete(const std::string& id) {
    SyncedRepository<TranscriptSegment>::softDelete(id);
}

std::vector<std::string> TranscriptSegmentRepository::enrichSubSpeakers(
    const std::string& transcriptionId,
    const std::vector<std::pair<std::string, std::string>>& assignments) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> seen;
    for (const auto& pair : assignments)
        if (seen.insert(pair.first).second)
            pairs.push_back(pair);
    if (pairs.empty())
        return {};
    std::string placeholders;
    std::vector<SQLite::Value> ids;
    for (const auto& [segmentId, subSpeakerId] : pairs) {
        placeholders += placeholders.empty() ? "?" : ",?";
        ids.emplace_back(segmentId);
    }
    const auto rows = read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM transcript_segments WHERE id IN (" + placeholders +
                                ") AND deleted_at IS NULL",
                            SQLite::Arguments(std::move(ids)));
    });
    std::map<std::string, TranscriptSegment> live;
    for (const auto& row : rows)
        live.emplace(row.id, row);
    std::vector<TranscriptSegment> changed;
    for (const auto& [segmentId, subSpeakerId] : pairs) {
        const auto found = live.find(segmentId);
        if (found == live.end() || found->second.transcriptionId != transcriptionId ||
            found->second.subSpeakerId)
            continue;
        auto segment = found->second;
        segment.subSpeakerId = subSpeakerId;
        changed.push_back(std::move(segment));
    }
    if (changed.empty())
        return {};
    std::vector<std::string> written;
    for (const auto& stored : upsertBatch(std::move(changed)).upserts)
        if (stored)
            written.push_back(stored->id);
    log().info("transcript_segments sub-speaker enrichment rows=" + std::to_string(written.size()) +
               " skipped=" + std::to_string(pairs.size() - written.size()));
    return written;
}

std::map<std::string, std::int64_t> TranscriptSegmentRepository::voiceCounts(
    const std::vector<std::string>& transcriptionIds) {
    std::map<std::string, std::int64_t> counts;
    if (transcriptionIds.empty())
        return counts;
    std::string placeholders;
    std::vector<SQLite::Value> arguments;
    for (const auto& id : transcriptionIds) {
        counts.emplace(id, 0);
        placeholders += placeholders.empty() ? "?" : ", ?";
        arguments.emplace_back(id);
    }
    const auto sql =
        "    SELECT transcription_id AS tid,\n"
        "           COUNT(DISTINCT COALESCE(speaker, '') || '|' || COALESCE(sub_speaker_id, '')) "
        "AS voices\n    FROM transcript_segments\n    WHERE transcription_id IN (" +
        placeholders +
        ")\n      AND deleted_at IS NULL\n      AND text IS NOT NULL AND TRIM(text) <> ''\n"
        "    GROUP BY transcription_id";
    const auto rows = read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));
    });
    for (const auto& row : rows)
        counts[row.text("tid")] = row.integer("voices");
    return counts;
}

std::vector<SegmentSearchRow> TranscriptSegmentRepository::searchSegmentRows(
    const std::string& match, const std::optional<std::string>& transcriptionId,
    std::int64_t limit) {
    const std::string index(TranscriptSegmentRepository::searchIndexTable);
    const auto sql = "SELECT s.*,\n       snippet(" + index +
                     ", 0, char(2), char(3), '…', 24) AS fts_snippet,\n       bm25(" + index +
                     ") AS fts_rank\n" + searchSource() + "  " +
                     (transcriptionId ? "AND s.transcription_id = ?" : "") +
                     "\nORDER BY fts_rank ASC\nLIMIT ?";
    std::vector<SQLite::Value> arguments{match};
    if (transcriptionId)
        arguments.emplace_back(*transcriptionId);
    arguments.emplace_back(nonNegative(limit));
    const auto rows = read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));
    });
    std::vector<SegmentSearchRow> hits;
    hits.reserve(rows.size());
    for (const auto& row : rows) {
        SegmentSearchRow hit{TranscriptSegment::fromRow(row), {}, 0};
        if (row.hasColumn("fts_snippet"))
            hit.snippet = row.text("fts_snippet");
        if (row.hasColumn("fts_rank") && !row.isNull("fts_rank"))
            hit.rank = row.real("fts_rank");
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::vector<TranscriptSegment> TranscriptSegmentRepository::searchSegments(const std::string& match,
                                                                           std::int64_t limit) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT s.*\n" + searchSource() + "ORDER BY f.rank\nLIMIT ?",
                            {match, nonNegative(limit)});
    });
}

void TranscriptSegmentRepository::writeRow(TranscriptSegment& record, bool isInsert,
                                           SQLite::Connection& db) {
    saveIndexed(record, isInsert, db);
}

void TranscriptSegmentRepository::writeRemoteRow(TranscriptSegment& record,
                                                 SQLite::Connection& db) {
    saveIndexed(record, !rowExists(record.id, db), db);
}

void TranscriptSegmentRepository::saveIndexed(const TranscriptSegment& segment, bool isInsert,
                                              SQLite::Connection& db) {
    // An external-content index can only drop an entry given the exact text it was built from,
    // so the old text is read before the save overwrites it. A row without text was indexed as
    // the empty text and must be dropped as such, or its entry is left behind twice.
    std::optional<std::string> previousText;
    if (!isInsert) {
        if (auto row =
                db.fetchOne("SELECT text FROM transcript_segments WHERE id = ?", {segment.id}))
            previousText = row->optionalText("text").value_or("");
    }
    db.save(TranscriptSegment::databaseTableName, segment.columnValues(), {"id"});
    reindex(segment, previousText, db);
}

void TranscriptSegmentRepository::reindex(const TranscriptSegment& segment,
                                          const std::optional<std::string>& previousText,
                                          SQLite::Connection& db) {
    const auto rowid =
        db.fetchInteger("SELECT rowid FROM transcript_segments WHERE id = ?", {segment.id});
    if (!rowid)
        return;
    const std::string index(TranscriptSegmentRepository::searchIndexTable);
    if (previousText)
        db.execute("INSERT INTO " + index + "(" + index + ", rowid, text) VALUES('delete', ?, ?)",
                   {*rowid, *previousText});
    db.execute("INSERT INTO segment_fts(rowid, text) VALUES (?, ?)",
               {*rowid, segment.text.value_or("")});
}

}  // namespace TembraCore
