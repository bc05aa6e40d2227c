#pragma once

#include <cstdint>
#include <vector>

#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

extern template class BaseRepository<AuthSessionEntry>;
extern template class BaseRepository<AuthAuditEntry>;

// The log of sign-in events ("auth_sessions") of an account file; not synced.
class AuthSessionRepository final : public BaseRepository<AuthSessionEntry> {
  public:
    using BaseRepository::BaseRepository;

    // Stores the entry as a new row and returns it with the id the database assigned.
    AuthSessionEntry insert(AuthSessionEntry entry) override;
    // Every row, oldest id first.
    std::vector<AuthSessionEntry> all();
    // Deletes at most `limit` rows created before `olderThanMs` (ms since 1970; a row stamped at
    // the cut-off stays), lowest id first, in one write; returns how many went. A negative limit
    // deletes nothing.
    std::int64_t prune(std::int64_t olderThanMs, std::int64_t limit);
};

// The log of authorization decisions on repository writes ("authorization_audit_log").
class AuthAuditRepository final : public BaseRepository<AuthAuditEntry> {
  public:
    using BaseRepository::BaseRepository;

    AuthAuditEntry insert(AuthAuditEntry entry) override;
    std::vector<AuthAuditEntry> all();
    // As AuthSessionRepository::prune, on "authorization_audit_log".
    std::int64_t prune(std::int64_t olderThanMs, std::int64_t limit);
};

}  // namespace TembraCore
