#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryFTS.h"

#include <set>

namespace TembraCore {

TranscriptionRepository::TranscriptionRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(Transcription::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

TranscriptSegmentRepository::TranscriptSegmentRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(TranscriptSegment::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

namespace {

constexpr std::string_view segmentIndex = "segment_fts";

std::int64_t nonNegative(std::int64_t limit) {
    return limit < 0 ? 0 : limit;
}

// The rows of the full-text searches: live segments whose recording is live too, so a trashed
// recording's transcript is never offered.
std::string searchSource() {
    const std::string index(segmentIndex);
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
    const std::string index(segmentIndex);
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
    const std::string index(segmentIndex);
    if (previousText)
        db.execute("INSERT INTO " + index + "(" + index + ", rowid, text) VALUES('delete', ?, ?)",
                   {*rowid, *previousText});
    db.execute("INSERT INTO segment_fts(rowid, text) VALUES (?, ?)",
               {*rowid, segment.text.value_or("")});
}

SummaryRepository::SummaryRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                     std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                     RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(Summary::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

void SummaryRepository::writeRemoteRow(Summary& record, SQLite::Connection& db) {
    SyncedRepository<Summary>::writeRemoteRow(record, db);
    reindexSummaryFTS(record.id, db);
}

std::vector<Summary> SummaryRepository::summaries(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM " + table() + " WHERE transcription_id = ? AND deleted_at IS NULL",
            {transcriptionId});
    });
}

ActionItemRepository::ActionItemRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(ActionItem::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

std::vector<ActionItem> ActionItemRepository::actionItems(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM " + table() + " WHERE transcription_id = ? AND deleted_at IS NULL",
            {transcriptionId});
    });
}

ActionItemPrefRepository::ActionItemPrefRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(ActionItemPref::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

SpeakerAttributionRepository::SpeakerAttributionRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(SpeakerAttribution::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

std::optional<SpeakerAttribution> SpeakerAttributionRepository::attribution(
    const std::string& transcriptionId, const std::string& subSpeakerId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db,
                           "SELECT * FROM " + table() +
                               " WHERE transcription_id = ? AND sub_speaker_id = ? AND "
                               "deleted_at IS NULL",
                           {transcriptionId, subSpeakerId});
    });
}

std::vector<SpeakerAttribution> SpeakerAttributionRepository::attributions(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM " + table() + " WHERE transcription_id = ? AND deleted_at IS NULL",
            {transcriptionId});
    });
}

PersonRepository::PersonRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                   std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                   RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(Person::databaseTableName), std::move(pool), std::move(identity),
                       std::move(authorizationPolicy), std::move(telemetry)) {}

PersonParticipationRepository::PersonParticipationRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(PersonParticipation::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

AccountStateRepository::AccountStateRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(AccountStateEntry::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

ReminderPreferencesRepository::ReminderPreferencesRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(ReminderPreferences::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

EventReminderOverrideRepository::EventReminderOverrideRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(EventReminderOverride::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

EventReminderLeadTimeRepository::EventReminderLeadTimeRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(EventReminderLeadTime::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

ScheduledReminderRepository::ScheduledReminderRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(ScheduledReminder::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

WikiEntryRepository::WikiEntryRepository(
    std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy, RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(WikiEntry::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

std::int64_t KnownSpeakerRepository::deleteAll() {
    return write(MutationOp::delete_, [](SQLite::Connection& db) {
        const auto count = db.fetchInteger("SELECT COUNT(*) FROM known_speakers").value_or(0);
        db.execute("DELETE FROM known_speakers");
        return count;
    });
}

}  // namespace TembraCore
