#include "TembraCore/Repositories/SummaryConsentRepository.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<SummaryMeetingConsent>;

SummaryConsentRepository::SummaryConsentRepository(std::shared_ptr<SQLite::Pool> pool,
                                                   IdentityContext identity)
    : BaseRepository(std::move(pool), std::move(identity),
                     std::make_shared<PermissiveLoggingPolicy>(), false, nullptr) {}

void SummaryConsentRepository::grant(const std::string& transcriptionId) {
    const auto now = UTCClock::nowMillis();
    write(MutationOp::insert, [&](SQLite::Connection& db) {
        db.execute(
            "INSERT INTO summary_meeting_consent (transcription_id, granted_at_ms) VALUES (?, ?) "
            "ON CONFLICT(transcription_id) DO NOTHING",
            {transcriptionId, now});
    });
}

void SummaryConsentRepository::revoke(const std::string& transcriptionId) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM summary_meeting_consent WHERE transcription_id = ?",
                   {transcriptionId});
    });
}

bool SummaryConsentRepository::hasConsent(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return db.fetchInteger(
                     "SELECT EXISTS(SELECT 1 FROM summary_meeting_consent WHERE "
                     "transcription_id = ?)",
                     {transcriptionId})
                   .value_or(0) != 0;
    });
}

}  // namespace TembraCore
