#include "TembraCore/Repositories/LocalCredentialRepository.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<LocalCredential>;

std::optional<LocalCredential> LocalCredentialRepository::credential(
    const std::string& userSub) const {
    return read([&](SQLite::Connection& db) { return credential(db, userSub); });
}

std::optional<LocalCredential> LocalCredentialRepository::credential(SQLite::Connection& db,
                                                                     const std::string& userSub) {
    return fetchRecord(db, "SELECT * FROM local_credentials WHERE user_sub = ?", {userSub});
}

LocalCredential LocalCredentialRepository::save(LocalCredential credential) {
    const std::int64_t now = UTCClock::nowMillis();
    if (!credential.createdAt)
        credential.createdAt = now;
    credential.updatedAt = now;
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, credential);
        return credential;
    });
}

}  // namespace TembraCore
