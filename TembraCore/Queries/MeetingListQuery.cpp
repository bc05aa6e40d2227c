#include "TembraCore/Queries/MeetingListQuery.h"

#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Repositories/SQLText.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

std::string joined(const std::array<std::string, 3>& pieces, std::string_view separator) {
    return pieces[0] + std::string(separator) + pieces[1] + std::string(separator) + pieces[2];
}

std::array<std::string, 3> outerRowLegs() {
    return participationMatchClauses("t.id", "t.source_event_id", "t.ical_uid");
}

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string_view leadingCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
        if (!continuation && characters++ == count)
            break;
    }
    return text.substr(0, end);
}

bool positive(const SQLite::Row& row, std::string_view column) {
    return row.optionalInteger(column).value_or(0) > 0;
}

MeetingListRow listRow(const SQLite::Row& row) {
    return {row.text("id"),
            row.optionalText("title").value_or("Untitled meeting"),
            row.optionalInteger("start_ms"),
            row.optionalInteger("end_ms"),
            row.optionalInteger("attendee_count").value_or(0),
            row.optionalInteger("duration_seconds"),
            positive(row, "summary_count"),
            positive(row, "pending_count"),
            row.optionalText("state"),
            row.optionalText("source_sub"),
            row.optionalText("source_event_id")};
}

}  // namespace

std::array<std::string, 3> participationMatchClauses(std::string_view transcriptionColumn,
                                                     std::string_view sourceEventColumn,
                                                     std::string_view icalUidColumn) {
    const std::string t(transcriptionColumn), s(sourceEventColumn), u(icalUidColumn);
    return {"pp.transcription_id = " + t + " AND pp.deleted_at IS NULL",
            s + " IS NOT NULL AND pp.source_event_id = " + s + " AND pp.deleted_at IS NULL",
            u + " IS NOT NULL AND pp.ical_uid = " + u + " AND pp.deleted_at IS NULL"};
}

std::string meetingAttendeeUnion() {
    auto pieces = outerRowLegs();
    for (auto& leg : pieces)
        leg = "SELECT pp.person_id FROM person_participations pp WHERE " + leg;
    return joined(pieces, " UNION ");
}

std::string MeetingAttendeeRow::displayLabel() const {
    if (displayName && !displayName->empty())
        return *displayName;
    if (!email)
        return "";
    std::string_view rest(*email);
    while (!rest.empty()) {
        const auto at = rest.find('@');
        const auto piece = rest.substr(0, at);
        if (!piece.empty())
            return std::string(piece);
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return "";
}

MeetingListQuery::MeetingListQuery(const TranscriptionRepository& transcriptions,
                                   const SummaryRepository& summaries,
                                   const TranscriptSegmentRepository& segments)
    : transcriptions_(&transcriptions), summaries_(&summaries), segments_(&segments) {}

std::vector<MeetingListRow> MeetingListQuery::rows(const std::optional<std::string>& filter,
                                                   const SQLite::Arguments& arguments) const {
    const auto sql =
        "    SELECT t.id AS id, t.event_snapshot_title AS title, t.event_snapshot_start_ms AS "
        "start_ms,\n"
        "           t.ended_at_ms AS end_ms, t.duration_seconds AS duration_seconds,\n"
        "           t.source_event_id AS source_event_id, t.source_sub AS source_sub, t.state AS "
        "state,\n"
        "           (SELECT COUNT(*) FROM (" +
        meetingAttendeeUnion() +
        ")) AS attendee_count,\n"
        "           (SELECT COUNT(*) FROM summaries s\n"
        "              WHERE s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status = "
        "'completed') AS summary_count,\n"
        "           (SELECT COUNT(*) FROM summaries s\n"
        "              WHERE s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status = "
        "'pending') AS pending_count\n"
        "    FROM transcriptions t\n"
        "    WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL " +
        (filter ? "AND " + *filter : std::string()) +
        "\n    ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC\n    LIMIT " +
        std::to_string(rowLimit);
    const auto found =
        transcriptions_->read([&](SQLite::Connection& db) { return db.fetchAll(sql, arguments); });
    std::vector<MeetingListRow> result;
    result.reserve(found.size());
    for (const auto& row : found)
        result.push_back(listRow(row));
    return result;
}

std::vector<MeetingListRow> MeetingListQuery::allMeetings() const {
    return rows(std::nullopt, {});
}

std::vector<MeetingListRow> MeetingListQuery::meetingsOrganizedBySelf() const {
    return rows(
        "    EXISTS (SELECT 1 FROM person_participations pp\n"
        "              WHERE pp.source_event_id = t.source_event_id AND pp.deleted_at IS NULL\n"
        "                AND pp.is_self = 1 AND pp.is_organizer = 1)",
        {});
}

std::vector<MeetingListRow> MeetingListQuery::meetings(const std::string& withPerson) const {
    // One probe per leg, joined by OR: a single probe over an OR of the legs loses their indexes.
    auto pieces = outerRowLegs();
    for (auto& leg : pieces)
        leg = "EXISTS (SELECT 1 FROM person_participations pp WHERE " + leg +
              " AND pp.person_id = ?)";
    return rows("(" + joined(pieces, " OR ") + ")", {withPerson, withPerson, withPerson});
}

std::vector<MeetingListRow> MeetingListQuery::search(std::string_view text) const {
    // SQLite refuses a LIKE pattern past 50,000 bytes, and no title, name or phrase is that long.
    const auto trimmed =
        trimmedWhiteSpace(leadingCharacters(trimmedWhiteSpace(text), searchTextLimit));
    if (trimmed.empty())
        return allMeetings();
    const auto match = FTSQuerySanitizer::sanitize(trimmed);
    if (!match)
        return allMeetings();
    // The title is compared literally too: "100%" must not match every title containing "100".
    const auto pattern = containsPattern(trimmed);
    auto pieces = outerRowLegs();
    for (auto& leg : pieces)
        leg =
            "EXISTS (SELECT 1 FROM person_participations pp\n"
            "          JOIN persons p ON p.id = pp.person_id\n"
            "         WHERE " +
            leg +
            "\n           AND pp.is_self = 0\n"
            "           AND p.deleted_at IS NULL AND p.merged_into_person_id IS NULL\n"
            "           AND (p.display_name LIKE ? ESCAPE '\\' OR p.canonical_email LIKE ? "
            "ESCAPE '\\'))";
    const auto filter =
        "    (t.event_snapshot_title LIKE ? ESCAPE '\\'\n"
        "     OR t.id IN (SELECT s.transcription_id\n"
        "                   FROM transcript_segments s\n"
        "                   JOIN segment_fts f ON f.rowid = s.rowid\n"
        "                  WHERE segment_fts MATCH ?\n"
        "                    AND s.deleted_at IS NULL)\n"
        "     OR t.id IN (SELECT su.transcription_id\n"
        "                   FROM summaries su\n"
        "                   JOIN summary_fts sf ON sf.rowid = su.rowid\n"
        "                  WHERE summary_fts MATCH ?\n"
        "                    AND su.deleted_at IS NULL\n"
        "                    AND su.status = 'completed')\n"
        "     OR (" +
        joined(pieces, " OR ") + "))";
    return rows(filter,
                {pattern, *match, *match, pattern, pattern, pattern, pattern, pattern, pattern});
}

std::map<std::string, std::int64_t> MeetingListQuery::meetingCounts(
    const std::vector<std::string>& personIds) const {
    std::map<std::string, std::int64_t> counts;
    if (personIds.empty())
        return counts;
    const auto list = placeholders(personIds.size(), ", ");
    auto pieces = outerRowLegs();
    for (auto& leg : pieces)
        leg =
            "SELECT pp.person_id AS person_id, t.id AS meeting_id\nFROM transcriptions t\nJOIN "
            "person_participations pp ON " +
            leg +
            "\nWHERE t.deleted_at IS NULL AND t.class_session_id IS NULL AND pp.person_id IN (" +
            list + ")";
    const auto sql = "    SELECT person_id, COUNT(DISTINCT meeting_id) AS n FROM (" +
                     joined(pieces, " UNION ") + ") GROUP BY person_id";
    std::vector<SQLite::Value> arguments;
    for (int leg = 0; leg < 3; ++leg)
        arguments.insert(arguments.end(), personIds.begin(), personIds.end());
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));
    });
    for (const auto& row : found)
        counts[row.text("person_id")] = row.integer("n");
    return counts;
}

std::vector<MeetingAttendeeRow> MeetingListQuery::attendees(
    const std::string& transcriptionId, const std::optional<std::string>& sourceEventId,
    const std::optional<std::string>& icalUid) const {
    const auto sql =
        "    SELECT DISTINCT p.id AS id, p.display_name AS name, p.canonical_email AS email\n"
        "    FROM person_participations pp\n"
        "    JOIN persons p ON p.id = pp.person_id\n"
        "    WHERE ((" +
        joined(participationMatchClauses("?", "?", "?"), ") OR (") +
        "))\n      AND p.deleted_at IS NULL AND p.merged_into_person_id IS NULL";
    const auto optionalValue = [](const std::optional<std::string>& value) {
        return value ? SQLite::Value(*value) : SQLite::Value(nullptr);
    };
    const SQLite::Arguments arguments{transcriptionId, optionalValue(sourceEventId),
                                      optionalValue(sourceEventId), optionalValue(icalUid),
                                      optionalValue(icalUid)};
    const auto found =
        transcriptions_->read([&](SQLite::Connection& db) { return db.fetchAll(sql, arguments); });
    std::vector<MeetingAttendeeRow> result;
    result.reserve(found.size());
    for (const auto& row : found)
        result.push_back({row.text("id"), row.optionalText("name"), row.optionalText("email")});
    return result;
}

bool MeetingListQuery::isSourceDisconnected(const std::optional<std::string>& sourceEventId) const {
    if (!sourceEventId || sourceEventId->empty())
        return false;
    const auto exists = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchInteger(
            "SELECT EXISTS (SELECT 1 FROM calendar_events WHERE source_event_id = ?)",
            {*sourceEventId});
    });
    return exists.value_or(0) == 0;
}

}  // namespace TembraCore
