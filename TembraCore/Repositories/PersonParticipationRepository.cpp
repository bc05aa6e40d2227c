#include "TembraCore/Repositories/PersonParticipationRepository.h"

#include <algorithm>

#include "TembraCore/Queries/MeetingListQuery.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace person_participation_detail {

constexpr std::string_view meetingRecording = "t.deleted_at IS NULL AND t.class_session_id IS NULL";

const std::array<std::string, 3>& matchClauses() {
    static const auto clauses =
        participationMatchClauses("t.id", "t.source_event_id", "t.ical_uid");
    return clauses;
}

// The recordings of a person: one EXISTS test per match predicate, each ending with the person.
std::string personRecordingTests(bool repeatLiveCondition) {
    std::string tests;
    for (const auto& clause : matchClauses()) {
        if (!tests.empty())
            tests += " OR ";
        tests += "EXISTS (SELECT 1 FROM person_participations pp WHERE " + clause +
                 " AND pp.person_id = ?" +
                 (repeatLiveCondition ? " AND pp.deleted_at IS NULL" : "") + ")";
    }
    return tests;
}

const std::string& recordedFilter() {
    static const std::string filter =
        std::string(meetingRecording) + " AND (" + personRecordingTests(false) + ")";
    return filter;
}

// No live meeting recording covers the participation. One NOT EXISTS per match predicate, the
// same as one over their OR, lets each probe its own index instead of scanning the recordings once
// per participation.
const std::string& calendarOnlyFilter() {
    static const std::string filter = [] {
        std::string text =
            "pp.person_id = ? AND pp.deleted_at IS NULL AND pp.event_snapshot_start_ms IS NOT "
            "NULL AND pp.event_snapshot_start_ms <= ?";
        for (const auto& clause : matchClauses())
            text += " AND NOT EXISTS (SELECT 1 FROM transcriptions t WHERE " +
                    std::string(meetingRecording) + " AND " + clause + ")";
        return text;
    }();
    return filter;
}

const std::string& historySQL() {
    static const std::string sql =
        "SELECT * FROM (SELECT NULL AS participation_id, t.id AS transcription_id, "
        "t.event_snapshot_title AS title, t.event_snapshot_start_ms AS start_ms, "
        "COALESCE(t.event_snapshot_start_ms, -9223372036854775807) AS sort_ms, t.id AS sort_id, "
        "(SELECT s.body_json FROM summaries s WHERE s.transcription_id = t.id AND s.deleted_at "
        "IS NULL AND s.status = 'completed' ORDER BY s.updated_at DESC LIMIT 1) AS "
        "summary_body_json, EXISTS (SELECT 1 FROM transcript_segments g WHERE g.transcription_id "
        "= t.id AND g.deleted_at IS NULL) AS has_segments, 1 AS live_event_resolves "
        "FROM transcriptions t WHERE " +
        recordedFilter() +
        " UNION ALL SELECT pp.id AS participation_id, NULL AS transcription_id, "
        "pp.event_snapshot_title AS title, pp.event_snapshot_start_ms AS start_ms, "
        "pp.event_snapshot_start_ms AS sort_ms, pp.id AS sort_id, NULL AS summary_body_json, 0 AS "
        "has_segments, CASE WHEN pp.source_sub IS NULL THEN EXISTS (SELECT 1 FROM calendar_events "
        "ce WHERE ce.source_event_id = pp.source_event_id) ELSE EXISTS (SELECT 1 FROM "
        "calendar_events ce WHERE ce.source_event_id = pp.source_event_id AND ce.source_sub = "
        "pp.source_sub) END AS live_event_resolves FROM person_participations pp WHERE " +
        calendarOnlyFilter() +
        ") WHERE (? IS NULL OR (sort_ms, sort_id) < (?, ?)) ORDER BY sort_ms DESC, sort_id DESC "
        "LIMIT ?";
    return sql;
}

const std::string& meetingCountSQL() {
    static const std::string sql = "SELECT (SELECT COUNT(*) FROM transcriptions t WHERE " +
                                   recordedFilter() +
                                   ") + (SELECT COUNT(*) FROM person_participations pp WHERE " +
                                   calendarOnlyFilter() + ") AS meeting_count";
    return sql;
}

std::string momentsSQL(std::string_view aggregate, std::string_view comparison) {
    return "SELECT person_id, " + std::string(aggregate) +
           "(event_snapshot_start_ms) AS start_ms, event_snapshot_title AS title, "
           "transcription_id FROM person_participations WHERE deleted_at IS NULL AND "
           "event_snapshot_start_ms IS NOT NULL AND event_snapshot_start_ms " +
           std::string(comparison) + " ? GROUP BY person_id";
}

std::map<std::string, PersonMeetingMoment> moments(SQLite::Connection& db, const std::string& sql,
                                                   std::int64_t boundMs) {
    std::map<std::string, PersonMeetingMoment> found;
    for (const auto& row : db.fetchAll(sql, {boundMs})) {
        const auto personId = row.optionalText("person_id");
        const auto start = row.optionalInteger("start_ms");
        if (!personId || !start)
            continue;
        found.insert_or_assign(*personId,
                               PersonMeetingMoment{*start, row.optionalText("title"),
                                                   row.optionalText("transcription_id")});
    }
    return found;
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

}  // namespace person_participation_detail

std::string PersonHistoryEntry::key() const {
    if (transcriptionId)
        return *transcriptionId;
    return participationId.value_or("");
}

Async::Task<std::map<std::string, PersonMeetingMoment>>
PersonParticipationRepository::lastMetMoments(std::int64_t asOfMs) {
    return readAsync([asOfMs](SQLite::Connection& db) {
        static const auto sql = person_participation_detail::momentsSQL("MAX", "<=");
        return person_participation_detail::moments(db, sql, asOfMs);
    });
}

Async::Task<std::map<std::string, PersonMeetingMoment>> PersonParticipationRepository::nextMoments(
    std::int64_t fromMs) {
    return readAsync([fromMs](SQLite::Connection& db) {
        static const auto sql = person_participation_detail::momentsSQL("MIN", ">=");
        return person_participation_detail::moments(db, sql, fromMs);
    });
}

Async::Task<std::optional<PersonMeetingMoment>> PersonParticipationRepository::nextMoment(
    std::string personId, std::int64_t fromMs) {
    return readAsync([personId = std::move(personId),
                      fromMs](SQLite::Connection& db) -> std::optional<PersonMeetingMoment> {
        const auto row = db.fetchOne(
            "SELECT event_snapshot_start_ms AS start_ms, event_snapshot_title AS title, "
            "transcription_id FROM person_participations WHERE person_id = ? AND deleted_at IS "
            "NULL AND event_snapshot_start_ms IS NOT NULL AND event_snapshot_start_ms >= ? "
            "ORDER BY event_snapshot_start_ms ASC, id ASC LIMIT 1",
            {personId, fromMs});
        if (!row)
            return std::nullopt;
        return PersonMeetingMoment{row->integer("start_ms"), row->optionalText("title"),
                                   row->optionalText("transcription_id")};
    });
}

Async::Task<std::vector<LinkableMeeting>> PersonParticipationRepository::linkableMeetings(
    std::string personId, std::int64_t limit) {
    return readAsync([personId = std::move(personId),
                      limit = std::max<std::int64_t>(limit, 0)](SQLite::Connection& db) {
        static const std::string sql =
            "SELECT t.id AS id, t.event_snapshot_title AS title, t.event_snapshot_start_ms AS "
            "start_ms FROM transcriptions t WHERE " +
            std::string(person_participation_detail::meetingRecording) + " AND (" +
            person_participation_detail::personRecordingTests(true) +
            ") ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC LIMIT ?";
        std::vector<LinkableMeeting> meetings;
        for (const auto& row : db.fetchAll(sql, {personId, personId, personId, limit}))
            meetings.push_back({row.text("id"),
                                row.optionalText("title").value_or("Untitled meeting"),
                                row.optionalInteger("start_ms")});
        return meetings;
    });
}

PersonHistoryPage PersonParticipationRepository::historyPage(
    const std::string& personId, std::int64_t since,
    const std::optional<PersonHistoryCursor>& after, std::int64_t limit) {
    const auto pageSize = std::clamp<std::int64_t>(limit, 0, maxHistoryPageLimit);
    const SQLite::Value cursorStart =
        after ? SQLite::Value(after->startMs) : SQLite::Value(nullptr);
    const SQLite::Value cursorId = after ? SQLite::Value(after->id) : SQLite::Value(nullptr);
    const auto rows = read([&](SQLite::Connection& db) {
        return db.fetchAll(person_participation_detail::historySQL(),
                           {personId, personId, personId, personId, since, cursorStart, cursorStart,
                            cursorId, pageSize + 1});
    });
    PersonHistoryPage page;
    for (const auto& row : rows)
        page.entries.push_back(
            {row.optionalText("participation_id"), row.optionalText("transcription_id"),
             row.optionalText("title"), row.optionalInteger("start_ms"),
             row.optionalText("summary_body_json"), row.integer("has_segments") != 0,
             row.integer("live_event_resolves") != 0});
    if (static_cast<std::int64_t>(page.entries.size()) > pageSize) {
        page.entries.pop_back();
        page.hasMore = true;
        if (!page.entries.empty())
            page.nextCursor = PersonHistoryCursor::of(page.entries.back());
    }
    return page;
}

std::int64_t PersonParticipationRepository::meetingCount(const std::string& personId,
                                                         std::int64_t since) {
    return read([&](SQLite::Connection& db) {
        return db
            .fetchInteger(person_participation_detail::meetingCountSQL(),
                          {personId, personId, personId, personId, since})
            .value_or(0);
    });
}

bool PersonParticipationRepository::metBefore(const std::vector<std::string>& canonicalEmails,
                                              std::int64_t beforeMs,
                                              const std::optional<std::string>& excludingEventId) {
    if (canonicalEmails.empty())
        return false;
    const SQLite::Value excluded =
        excludingEventId ? SQLite::Value(*excludingEventId) : SQLite::Value(nullptr);
    return read([&](SQLite::Connection& db) {
        // The addresses are asked in parts to stay under SQLite's bound-parameter limit; the first
        // part with a match answers.
        constexpr std::size_t partSize = 500;
        for (std::size_t first = 0; first < canonicalEmails.size(); first += partSize) {
            const auto last = std::min(first + partSize, canonicalEmails.size());
            std::vector<SQLite::Value> arguments(canonicalEmails.begin() + first,
                                                 canonicalEmails.begin() + last);
            arguments.emplace_back(beforeMs);
            arguments.push_back(excluded);
            arguments.push_back(excluded);
            const auto count = db.fetchInteger(
                "SELECT COUNT(*) FROM person_participations pp JOIN persons p ON p.id = "
                "pp.person_id WHERE p.deleted_at IS NULL AND p.canonical_email IN (" +
                    placeholders(last - first) +
                    ") AND pp.deleted_at IS NULL AND pp.event_snapshot_start_ms IS NOT NULL AND "
                    "pp.event_snapshot_start_ms < ? AND (? IS NULL OR pp.source_event_id IS NULL "
                    "OR pp.source_event_id != ?)",
                SQLite::Arguments(std::move(arguments)));
            if (count.value_or(0) > 0)
                return true;
        }
        return false;
    });
}

bool PersonParticipationRepository::hasSelfParticipation(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) { return hasSelfParticipation(transcriptionId, db); });
}

bool PersonParticipationRepository::hasSelfParticipation(const std::string& transcriptionId,
                                                         SQLite::Connection& db) {
    return db.fetchInteger(
                 "SELECT COUNT(*) FROM person_participations WHERE transcription_id = ? "
                 "AND is_self = 1 AND deleted_at IS NULL",
                 {transcriptionId})
               .value_or(0) > 0;
}

std::optional<PersonParticipation> PersonParticipationRepository::existingParticipation(
    const std::string& personId, const std::optional<std::string>& icalUid,
    const std::optional<std::string>& sourceEventId) {
    if (!person_participation_detail::nonEmpty(icalUid) &&
        !person_participation_detail::nonEmpty(sourceEventId))
        return std::nullopt;
    return read([&](SQLite::Connection& db) {
        return existingParticipation(personId, icalUid, sourceEventId, db);
    });
}

std::optional<PersonParticipation> PersonParticipationRepository::existingParticipation(
    const std::string& personId, const std::optional<std::string>& icalUid,
    const std::optional<std::string>& sourceEventId, SQLite::Connection& db) {
    if (const auto uid = person_participation_detail::nonEmpty(icalUid))
        return fetchRecord(db,
                           "SELECT * FROM person_participations WHERE person_id = ? AND ical_uid "
                           "= ? AND deleted_at IS NULL LIMIT 1",
                           {personId, *uid});
    if (const auto eventId = person_participation_detail::nonEmpty(sourceEventId))
        return fetchRecord(db,
                           "SELECT * FROM person_participations WHERE person_id = ? AND ical_uid "
                           "IS NULL AND source_event_id = ? AND deleted_at IS NULL LIMIT 1",
                           {personId, *eventId});
    return std::nullopt;
}

}  // namespace TembraCore
