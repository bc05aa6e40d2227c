#include "TembraCore/Queries/MeetingAnalyticsQuery.h"

#include <functional>

#include "TembraCore/Queries/MeetingListQuery.h"
#include "TembraCore/Repositories/RecordingCascadeSteps.h"
#include "TembraCore/Repositories/SQLText.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"

namespace TembraCore {

namespace {

constexpr std::string_view liveMeetingsInWindow =
    "    WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL\n"
    "      AND t.event_snapshot_start_ms >= ? AND t.event_snapshot_start_ms < ?";

constexpr std::string_view meetingColumns =
    "    SELECT t.id AS id, t.event_snapshot_title AS title, t.event_snapshot_start_ms AS "
    "start_ms,\n"
    "           t.duration_seconds AS duration_seconds, t.source_sub AS source_sub,\n"
    "           t.source_event_id AS source_event_id,\n";

constexpr std::string_view completedSummaryCount =
    "           (SELECT COUNT(*) FROM summaries s\n"
    "              WHERE s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status = "
    "'completed') AS summary_count\n";

MeetingAnalyticsRow analyticsRow(const SQLite::Row& row) {
    return {
        row.text("id"),
        row.optionalText("title"),
        row.optionalInteger("start_ms"),
        row.optionalInteger("duration_seconds"),
        row.optionalText("source_sub"),
        row.optionalText("source_event_id"),
        row.optionalInteger("summary_count").value_or(0) > 0,
        row.hasColumn("attendee_count") ? row.optionalInteger("attendee_count").value_or(0) : 0};
}

// A body that is missing or does not decode is skipped without a word.
std::optional<SummaryBody> decodedBody(const SQLite::Row& row) {
    const auto json = row.optionalText("body_json");
    if (!json)
        return std::nullopt;
    try {
        return SummaryBodyCodec::decode(*json);
    } catch (const SummaryBodyDecodingError&) {
        return std::nullopt;
    }
}

// Runs the statement built for each batch of ids, in order, inside one read, so every batch sees
// the same state; no statement binds more than `idBatchSize` ids.
std::vector<SQLite::Row> batchedRows(const TranscriptionRepository& transcriptions,
                                     const std::vector<std::string>& ids,
                                     const std::function<std::string(std::size_t)>& statement) {
    return transcriptions.read([&](SQLite::Connection& db) {
        std::vector<SQLite::Row> rows;
        for (std::size_t start = 0; start < ids.size(); start += idBatchSize) {
            const auto end = std::min(ids.size(), start + idBatchSize);
            std::vector<SQLite::Value> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                             ids.begin() + static_cast<std::ptrdiff_t>(end));
            const auto sql = statement(batch.size());
            auto found = db.fetchAll(sql, SQLite::Arguments(std::move(batch)));
            rows.insert(rows.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));
        }
        return rows;
    });
}

}  // namespace

MeetingAnalyticsQuery::MeetingAnalyticsQuery(const TranscriptionRepository& transcriptions)
    : transcriptions_(&transcriptions) {}

std::vector<MeetingAnalyticsRow> MeetingAnalyticsQuery::allMeetings() const {
    const auto sql = std::string(meetingColumns) + std::string(completedSummaryCount) +
                     "    FROM transcriptions t\n"
                     "    WHERE t.deleted_at IS NULL AND t.class_session_id IS NULL\n"
                     "    ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC";
    const auto found =
        transcriptions_->read([&](SQLite::Connection& db) { return db.fetchAll(sql); });
    std::vector<MeetingAnalyticsRow> result;
    for (const auto& row : found)
        result.push_back(analyticsRow(row));
    return result;
}

std::vector<MeetingAnalyticsRow> MeetingAnalyticsQuery::meetings(std::int64_t from,
                                                                 std::int64_t to) const {
    const auto sql = std::string(meetingColumns) + "           (SELECT COUNT(*) FROM (" +
                     meetingAttendeeUnion() + ")) AS attendee_count,\n" +
                     std::string(completedSummaryCount) + "    FROM transcriptions t\n" +
                     std::string(liveMeetingsInWindow) +
                     "\n    ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC";
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, {from, to});
    });
    std::vector<MeetingAnalyticsRow> result;
    for (const auto& row : found)
        result.push_back(analyticsRow(row));
    return result;
}

std::vector<MeetingAttendeeCredit> MeetingAnalyticsQuery::attendeeCredits(std::int64_t from,
                                                                          std::int64_t to) const {
    const auto legs = participationMatchClauses("t.id", "t.source_event_id", "t.ical_uid");
    const auto predicate = "((" + legs[0] + ") OR (" + legs[1] + ") OR (" + legs[2] + "))";
    const auto sql =
        "    SELECT DISTINCT t.id AS transcription_id, p.id AS id,\n"
        "           p.display_name AS display_name, p.canonical_email AS canonical_email\n"
        "    FROM transcriptions t\n"
        "    JOIN person_participations pp\n"
        "      ON " +
        predicate +
        " AND pp.is_self = 0\n"
        "    JOIN persons p\n"
        "      ON p.id = pp.person_id AND p.deleted_at IS NULL AND p.merged_into_person_id IS "
        "NULL\n" +
        std::string(liveMeetingsInWindow) +
        "\n    ORDER BY t.event_snapshot_start_ms DESC, t.created_at DESC, p.id ASC";
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, {from, to});
    });
    std::vector<MeetingAttendeeCredit> result;
    for (const auto& row : found)
        result.push_back({row.text("transcription_id"), row.text("id"),
                          row.optionalText("display_name"), row.optionalText("canonical_email")});
    return result;
}

std::vector<MeetingTopicsRow> MeetingAnalyticsQuery::keyTopics(std::int64_t from,
                                                               std::int64_t to) const {
    const auto sql =
        "    SELECT t.id AS transcription_id, s.body_json AS body_json\n"
        "    FROM transcriptions t\n"
        "    JOIN summaries s\n"
        "      ON s.id = (\n"
        "          SELECT latest.id FROM summaries latest\n"
        "          WHERE latest.transcription_id = t.id\n"
        "            AND latest.deleted_at IS NULL AND latest.status = 'completed'\n"
        "          ORDER BY latest.generated_at_ms DESC, latest.updated_at DESC\n"
        "          LIMIT 1\n"
        "      )\n" +
        std::string(liveMeetingsInWindow) + "\n    ORDER BY t.event_snapshot_start_ms DESC";
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, {from, to});
    });
    std::vector<MeetingTopicsRow> result;
    for (const auto& row : found) {
        const auto id = row.optionalText("transcription_id");
        if (!id)
            continue;
        if (auto body = decodedBody(row))
            result.push_back({*id, std::move(body->keyTopics)});
    }
    return result;
}

std::map<std::string, SelfActionItemStats> MeetingAnalyticsQuery::selfActionItemStats(
    const std::set<std::string>& personIds, std::int64_t from, std::int64_t to) const {
    std::map<std::string, SelfActionItemStats> stats;
    if (personIds.empty())
        return stats;
    const auto sql =
        "    SELECT ai.transcription_id AS transcription_id,\n"
        "           COUNT(*) AS total,\n"
        "           SUM(CASE WHEN ai.completed_at_ms IS NULL THEN 1 ELSE 0 END) AS open\n"
        "    FROM action_items ai\n"
        "    JOIN transcriptions t\n"
        "      ON t.id = ai.transcription_id AND t.deleted_at IS NULL AND t.class_session_id IS "
        "NULL\n"
        "    WHERE ai.deleted_at IS NULL\n"
        "      AND ai.person_id IN (" +
        placeholders(personIds.size(), ", ") +
        ")\n"
        "      AND t.event_snapshot_start_ms >= ? AND t.event_snapshot_start_ms < ?\n"
        "    GROUP BY ai.transcription_id";
    std::vector<SQLite::Value> arguments(personIds.begin(), personIds.end());
    arguments.emplace_back(from);
    arguments.emplace_back(to);
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, SQLite::Arguments(std::move(arguments)));
    });
    for (const auto& row : found) {
        const auto id = row.optionalText("transcription_id");
        if (id)
            stats.emplace(*id, SelfActionItemStats{row.integer("open"), row.integer("total")});
    }
    return stats;
}

std::optional<std::int64_t> MeetingAnalyticsQuery::latestSummaryGeneratedAt(std::int64_t from,
                                                                            std::int64_t to) const {
    const auto sql =
        "    SELECT MAX(s.generated_at_ms)\n"
        "    FROM transcriptions t\n"
        "    JOIN summaries s\n"
        "      ON s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status = 'completed'\n" +
        std::string(liveMeetingsInWindow) + "\n      AND s.generated_at_ms IS NOT NULL";
    return transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchInteger(sql, {from, to});
    });
}

std::vector<SummaryProseRow> MeetingAnalyticsQuery::summaryProseRows(std::int64_t from,
                                                                     std::int64_t to) const {
    const auto sql =
        "    SELECT t.id AS transcription_id, t.event_snapshot_title AS title,\n"
        "           s.body_json AS body_json, s.generated_at_ms AS generated_at_ms\n"
        "    FROM transcriptions t\n"
        "    JOIN summaries s\n"
        "      ON s.transcription_id = t.id AND s.deleted_at IS NULL AND s.status = 'completed'\n" +
        std::string(liveMeetingsInWindow) + "\n    ORDER BY t.event_snapshot_start_ms DESC";
    const auto found = transcriptions_->read([&](SQLite::Connection& db) {
        return db.fetchAll(sql, {from, to});
    });
    std::vector<SummaryProseRow> result;
    for (const auto& row : found) {
        auto body = decodedBody(row);
        if (!body)
            continue;
        std::optional<std::string> title;
        if (const auto stored = row.optionalText("title")) {
            auto trimmed = trimmedWhiteSpace(*stored);
            if (!trimmed.empty())
                title = std::move(trimmed);
        }
        result.push_back({row.text("transcription_id"), std::move(title), std::move(body->summary),
                          row.optionalInteger("generated_at_ms")});
    }
    return result;
}

std::map<std::string, std::int64_t> MeetingAnalyticsQuery::actionItemCounts(
    const std::vector<std::string>& transcriptionIds) const {
    std::map<std::string, std::int64_t> counts;
    if (transcriptionIds.empty())
        return counts;
    const auto rows = batchedRows(*transcriptions_, transcriptionIds, [](std::size_t count) {
        return "    SELECT ai.transcription_id AS transcription_id, COUNT(*) AS item_count\n"
               "    FROM action_items ai\n"
               "    JOIN transcriptions t\n"
               "      ON t.id = ai.transcription_id AND t.deleted_at IS NULL AND "
               "t.class_session_id IS NULL\n"
               "    WHERE ai.deleted_at IS NULL\n"
               "      AND ai.transcription_id IN (" +
               placeholders(count, ", ") + ")\n    GROUP BY ai.transcription_id";
    });
    for (const auto& row : rows)
        if (const auto id = row.optionalText("transcription_id"))
            counts[*id] = row.optionalInteger("item_count").value_or(0);
    return counts;
}

std::map<std::string, std::string> MeetingAnalyticsQuery::summaryProse(
    const std::vector<std::string>& transcriptionIds) const {
    std::map<std::string, std::string> prose;
    if (transcriptionIds.empty())
        return prose;
    // A recording's summaries all come in its own batch, so ascending generation time within a
    // batch lets the newest body that decodes win.
    const auto rows = batchedRows(*transcriptions_, transcriptionIds, [](std::size_t count) {
        return "    SELECT s.transcription_id AS transcription_id, s.body_json AS body_json\n"
               "    FROM summaries s\n"
               "    JOIN transcriptions t\n"
               "      ON t.id = s.transcription_id AND t.deleted_at IS NULL AND "
               "t.class_session_id IS NULL\n"
               "    WHERE s.deleted_at IS NULL AND s.status = 'completed' AND s.body_json IS NOT "
               "NULL\n"
               "      AND s.transcription_id IN (" +
               placeholders(count, ", ") + ")\n    ORDER BY s.generated_at_ms ASC";
    });
    for (const auto& row : rows) {
        const auto id = row.optionalText("transcription_id");
        if (!id)
            continue;
        if (auto body = decodedBody(row))
            prose[*id] = std::move(body->summary);
    }
    return prose;
}

}  // namespace TembraCore
