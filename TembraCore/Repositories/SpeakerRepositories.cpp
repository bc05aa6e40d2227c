#include "TembraCore/Repositories/SpeakerRepositories.h"

#include "TembraCore/Repositories/AuthorizationPolicy.h"

namespace TembraCore {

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

SpeakerAttribution SpeakerAttributionRepository::assign(
    const std::string& transcriptionId, const std::string& subSpeakerId,
    const std::optional<std::string>& personId) {
    // The lookup runs inside the write, so two assignments of one voice cannot both insert.
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto record = fetchRecord(db,
                                  "SELECT * FROM " + table() +
                                      " WHERE transcription_id = ? AND sub_speaker_id = ? AND "
                                      "deleted_at IS NULL",
                                  {transcriptionId, subSpeakerId})
                          .value_or(SpeakerAttribution(transcriptionId, subSpeakerId, personId));
        record.personId = personId;
        persist(record, db);
        return record;
    });
}

KnownSpeakerRepository::KnownSpeakerRepository(std::shared_ptr<SQLite::Pool> pool,
                                               IdentityContext identity)
    : BaseRepository(std::move(pool), std::move(identity),
                     std::make_shared<PermissiveLoggingPolicy>(), true,
                     [](const RepositoryTelemetryEvent&) {}) {}

KnownSpeaker KnownSpeakerRepository::insert(KnownSpeaker speaker) {
    const auto now = UTCClock::nowMillis();
    if (speaker.id.empty()) {
        speaker.id = UUIDv7::make().text();
        speaker.createdAtMs = now;
    }
    speaker.updatedAtMs = now;
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, speaker);
        return speaker;
    });
}

std::vector<KnownSpeaker> KnownSpeakerRepository::all() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM known_speakers ORDER BY created_at_ms, id");
    });
}

std::int64_t KnownSpeakerRepository::count() {
    return read([](SQLite::Connection& db) {
        return db.fetchInteger("SELECT COUNT(*) FROM known_speakers").value_or(0);
    });
}

std::int64_t KnownSpeakerRepository::deleteAll() {
    return write(MutationOp::delete_, [](SQLite::Connection& db) { return deleteAll(db); });
}

std::int64_t KnownSpeakerRepository::deleteAll(SQLite::Connection& db) {
    const auto count = db.fetchInteger("SELECT COUNT(*) FROM known_speakers").value_or(0);
    db.execute("DELETE FROM known_speakers");
    return count;
}

}  // namespace TembraCore
