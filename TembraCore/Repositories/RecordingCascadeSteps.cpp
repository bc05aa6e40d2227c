#include "TembraCore/Repositories/RecordingCascadeSteps.h"

#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"
#include "TembraCore/Sync/SyncQueueGate.h"

namespace TembraCore {

namespace {

// Decodes a re-read child row as its table's record, so a row that cannot be read fails the
// cascade, and builds its outbox payload.
std::string childPayload(std::string_view table, const SQLite::Row& row) {
    if (table == RecordingCascadeSteps::segments)
        return syncPayloadJSON(TranscriptSegment::fromRow(row));
    if (table == RecordingCascadeSteps::summaries)
        return syncPayloadJSON(Summary::fromRow(row));
    if (table == RecordingCascadeSteps::actionItems)
        return syncPayloadJSON(ActionItem::fromRow(row));
    if (table == RecordingCascadeSteps::participations)
        return syncPayloadJSON(PersonParticipation::fromRow(row));
    if (table == RecordingCascadeSteps::speakerAttributions)
        return syncPayloadJSON(SpeakerAttribution::fromRow(row));
    throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
}

// Only action items carry a provenance among the child tables.
void requireSourceOnlyForActionItems(std::string_view table,
                                     const std::optional<ActionItemTombstoneSource>& source) {
    if (source && table != RecordingCascadeSteps::actionItems)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
}

std::vector<std::string> idColumn(const std::vector<SQLite::Row>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows)
        ids.push_back(row.text("id"));
    return ids;
}

// The envelope of a row a cascade rewrites: its instant, the next version and the acting identity.
template <UserOwnedRecord Record>
void stampCascade(Record& record, const IdentityContext& identity, std::int64_t nowMs) {
    record.updatedAt = nowMs;
    record.version += 1;
    record.userSub = identity.userSub;
    record.originDeviceId = identity.deviceId;
    record.role = identity.role;
    record.schemaVersion = currentSyncSchemaVersion();
}

SQLite::Arguments named(std::vector<std::pair<std::string, SQLite::Value>> values) {
    return SQLite::Arguments(std::move(values));
}

}  // namespace

RecordingCascadeSteps::RecordingCascadeSteps(const RepositoryCore& repository,
                                             SQLite::Connection& db, std::int64_t nowMs)
    : repository_(repository), db_(db), nowMs_(nowMs) {}

std::vector<std::pair<std::string, SQLite::Value>> RecordingCascadeSteps::envelopeArguments()
    const {
    const auto& identity = repository_.identity();
    return {{"now", nowMs_},
            {"sub", identity.userSub},
            {"device", identity.deviceId},
            {"role", identity.role},
            {"schema", static_cast<std::int64_t>(currentSyncSchemaVersion())}};
}

void RecordingCascadeSteps::authorize(std::string_view table, MutationOp op) {
    const AuthorizationRequest request{op, repository_.identity(), std::string(table), true};
    repository_.authorizationPolicy().authorize(request);
    repository_.authorizationPolicy().record(request, AuthorizationDecision::allow, db_);
}

void RecordingCascadeSteps::enqueue(std::string_view table, const std::string& rowId, MutationOp op,
                                    std::string payload) {
    SyncQueue::enqueue(
        db_, table, rowId, op, [&payload] { return payload; }, repository_.identity().accountId);
}

std::int64_t RecordingCascadeSteps::enqueueRows(std::string_view table,
                                                const std::vector<std::string>& ids,
                                                MutationOp op) {
    std::int64_t count = 0;
    for (std::size_t start = 0; start < ids.size(); start += idBatchSize) {
        const auto end = std::min(ids.size(), start + idBatchSize);
        std::vector<SQLite::Value> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                         ids.begin() + static_cast<std::ptrdiff_t>(end));
        const auto sql = "SELECT * FROM " + std::string(table) + " WHERE id IN (" +
                         placeholders(batch.size()) + ")";
        const auto rows = db_.fetchAll(sql, SQLite::Arguments(std::move(batch)));
        for (const auto& row : rows)
            enqueue(table, row.text("id"), op, childPayload(table, row));
        count += static_cast<std::int64_t>(rows.size());
    }
    return count;
}

std::int64_t RecordingCascadeSteps::softDeleteChildren(
    std::string_view table, const std::string& transcriptionId,
    std::optional<ActionItemTombstoneSource> source) {
    requireSourceOnlyForActionItems(table, source);
    const auto ids = idColumn(db_.fetchAll("    SELECT id FROM " + std::string(table) +
                                               "\n    WHERE transcription_id = ? AND deleted_at "
                                               "IS NULL",
                                           {transcriptionId}));
    if (ids.empty())
        return 0;
    authorize(table, MutationOp::softDelete);
    auto arguments = envelopeArguments();
    arguments.emplace_back("tid", transcriptionId);
    if (source)
        arguments.emplace_back("source", std::string(rawValue(*source)));
    db_.execute("    UPDATE " + std::string(table) +
                    "\n    SET deleted_at = :now, updated_at = :now, version = version + 1,\n"
                    "        user_sub = :sub, origin_device_id = :device, role = :role,\n"
                    "        schema_version = :schema" +
                    (source ? ", deleted_source = :source" : "") +
                    "\n    WHERE transcription_id = :tid AND deleted_at IS NULL",
                named(std::move(arguments)));
    return enqueueRows(table, ids, MutationOp::softDelete);
}

std::int64_t RecordingCascadeSteps::restoreChildren(
    std::string_view table, const std::string& transcriptionId, std::int64_t instantMs,
    std::optional<ActionItemTombstoneSource> source) {
    requireSourceOnlyForActionItems(table, source);
    const std::string match = std::string(
                                  "\n    WHERE transcription_id = :tid AND deleted_at = "
                                  ":instant") +
                              (source ? " AND deleted_source = :source" : "");
    std::vector<std::pair<std::string, SQLite::Value>> matchArguments{{"tid", transcriptionId},
                                                                      {"instant", instantMs}};
    if (source)
        matchArguments.emplace_back("source", std::string(rawValue(*source)));
    const auto ids = idColumn(
        db_.fetchAll("    SELECT id FROM " + std::string(table) + match, named(matchArguments)));
    if (ids.empty())
        return 0;
    authorize(table, MutationOp::update);
    auto arguments = envelopeArguments();
    arguments.insert(arguments.end(), matchArguments.begin(), matchArguments.end());
    db_.execute("    UPDATE " + std::string(table) +
                    "\n    SET deleted_at = NULL, updated_at = :now, version = version + 1,\n"
                    "        user_sub = :sub, origin_device_id = :device, role = :role,\n"
                    "        schema_version = :schema" +
                    (source ? ", deleted_source = NULL" : "") + match,
                named(std::move(arguments)));
    return enqueueRows(table, ids, MutationOp::update);
}

std::vector<std::string> RecordingCascadeSteps::repairCandidateIds(SQLite::Connection& db,
                                                                   std::string_view table,
                                                                   bool matchesMeetingDelete) {
    return idColumn(
        db.fetchAll("    SELECT c.id FROM " + std::string(table) +
                    " c\n    JOIN transcriptions t ON t.id = c.transcription_id\n"
                    "    WHERE c.deleted_at IS NOT NULL\n      AND c.updated_at > c.deleted_at\n"
                    "      AND t.deleted_at IS NULL" +
                    (matchesMeetingDelete ? " AND c.deleted_source = 'meeting_delete'" : "")));
}

std::int64_t RecordingCascadeSteps::repairChildren(std::string_view table,
                                                   bool matchesMeetingDelete) {
    const auto ids = repairCandidateIds(db_, table, matchesMeetingDelete);
    if (ids.empty())
        return 0;
    authorize(table, MutationOp::update);
    const auto& identity = repository_.identity();
    for (std::size_t start = 0; start < ids.size(); start += idBatchSize) {
        const auto end = std::min(ids.size(), start + idBatchSize);
        std::vector<SQLite::Value> arguments{nowMs_, identity.userSub, identity.deviceId,
                                             identity.role,
                                             static_cast<std::int64_t>(currentSyncSchemaVersion())};
        arguments.insert(arguments.end(), ids.begin() + static_cast<std::ptrdiff_t>(start),
                         ids.begin() + static_cast<std::ptrdiff_t>(end));
        db_.execute("    UPDATE " + std::string(table) +
                        "\n    SET deleted_at = NULL, updated_at = ?, version = version + 1,\n"
                        "        user_sub = ?, origin_device_id = ?, role = ?, schema_version = "
                        "?" +
                        (matchesMeetingDelete ? ", deleted_source = NULL" : "") +
                        "\n    WHERE id IN (" + placeholders(end - start) + ")",
                    SQLite::Arguments(std::move(arguments)));
    }
    return enqueueRows(table, ids, MutationOp::update);
}

std::vector<std::string> RecordingCascadeSteps::participantIds(const std::string& transcriptionId) {
    std::vector<std::string> ids;
    for (const auto& row : db_.fetchAll("    SELECT DISTINCT person_id FROM person_participations\n"
                                        "    WHERE transcription_id = ? AND deleted_at IS NULL",
                                        {transcriptionId}))
        ids.push_back(row.text("person_id"));
    return ids;
}

std::int64_t RecordingCascadeSteps::recountPersons(const std::vector<std::string>& personIds) {
    std::int64_t rewritten = 0;
    for (const auto& personId : personIds) {
        const auto row = db_.fetchOne(
            "SELECT * FROM persons WHERE id = ? AND deleted_at IS NULL AND "
            "merged_into_person_id IS NULL",
            {personId});
        if (!row)
            continue;
        auto person = Person::fromRow(*row);
        const auto count = db_.fetchInteger(
                                  "    SELECT COUNT(*) FROM (\n"
                                  "        SELECT DISTINCT COALESCE(ical_uid, source_event_id, id) "
                                  "AS meeting_key\n"
                                  "        FROM person_participations\n"
                                  "        WHERE person_id = ? AND deleted_at IS NULL\n    )",
                                  {personId})
                               .value_or(0);
        if (count == person.meetingCount)
            continue;
        person.meetingCount = count;
        stampCascade(person, repository_.identity(), nowMs_);
        if (!db_.update(Person::databaseTableName, person.columnValues(), {"id"}))
            throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
        enqueue(Person::databaseTableName, person.id, MutationOp::update, syncPayloadJSON(person));
        ++rewritten;
    }
    return rewritten;
}

std::optional<Transcription> RecordingCascadeSteps::tombstoneParent(
    const std::string& transcriptionId, TranscriptionTombstoneSource source) {
    const auto row = db_.fetchOne(
        "SELECT * FROM transcriptions WHERE id = ? AND deleted_at IS NULL", {transcriptionId});
    if (!row)
        return std::nullopt;
    auto recording = Transcription::fromRow(*row);
    recording.deletedSource = std::string(rawValue(source));
    recording.deletedAt = nowMs_;
    stampCascade(recording, repository_.identity(), nowMs_);
    if (!db_.update(Transcription::databaseTableName, recording.columnValues(), {"id"}))
        throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
    enqueue(Transcription::databaseTableName, recording.id, MutationOp::softDelete,
            syncPayloadJSON(recording));
    return recording;
}

void RecordingCascadeSteps::restoreParent(Transcription& recording,
                                          const std::optional<std::string>& calendarEventId) {
    recording.deletedAt.reset();
    recording.deletedSource.reset();
    if (calendarEventId)
        recording.calendarEventId = *calendarEventId;
    stampCascade(recording, repository_.identity(), nowMs_);
    if (!db_.update(Transcription::databaseTableName, recording.columnValues(), {"id"}))
        throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
    enqueue(Transcription::databaseTableName, recording.id, MutationOp::update,
            syncPayloadJSON(recording));
}

}  // namespace TembraCore
