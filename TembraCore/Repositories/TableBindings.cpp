#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryFTS.h"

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
