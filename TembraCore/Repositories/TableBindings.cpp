#include "TembraCore/Repositories/TableBindings.h"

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

SummaryRepository::SummaryRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                     std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                     RepositoryTelemetry telemetry)
    : SyncedRepository(std::string(Summary::databaseTableName), std::move(pool),
                       std::move(identity), std::move(authorizationPolicy), std::move(telemetry)) {}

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

std::int64_t KnownSpeakerRepository::deleteAll() {
    return write(MutationOp::delete_, [](SQLite::Connection& db) {
        const auto count = db.fetchInteger("SELECT COUNT(*) FROM known_speakers").value_or(0);
        db.execute("DELETE FROM known_speakers");
        return count;
    });
}

}  // namespace TembraCore
