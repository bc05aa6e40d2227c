#include "TembraCore/Repositories/AuthLogRepositories.h"

#include <algorithm>
#include <string>

namespace TembraCore {

template class BaseRepository<AuthSessionEntry>;
template class BaseRepository<AuthAuditEntry>;

namespace auth_log_repositories_detail {

// Ids grow with insertion, so the lowest ids are the oldest rows; small batches keep each write
// transaction short while a large backlog drains.
std::int64_t pruneLogRows(RepositoryCore& repository, const std::string& table,
                          std::int64_t olderThanMs, std::int64_t limit) {
    const auto bounded = std::max<std::int64_t>(limit, 0);
    return repository.write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM " + table + " WHERE id IN (\n    SELECT id FROM " + table +
                       " WHERE created_at_ms < ? ORDER BY id ASC LIMIT ?\n)",
                   {olderThanMs, bounded});
        return static_cast<std::int64_t>(db.changes());
    });
}

}  // namespace auth_log_repositories_detail

AuthSessionEntry AuthSessionRepository::insert(AuthSessionEntry entry) {
    entry.id.reset();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        insertRow(db, entry);
        entry.id = db.lastInsertRowId();
        return entry;
    });
}

std::vector<AuthSessionEntry> AuthSessionRepository::all() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM auth_sessions ORDER BY id ASC");
    });
}

std::int64_t AuthSessionRepository::prune(std::int64_t olderThanMs, std::int64_t limit) {
    return auth_log_repositories_detail::pruneLogRows(*this, tableName(), olderThanMs, limit);
}

AuthAuditEntry AuthAuditRepository::insert(AuthAuditEntry entry) {
    entry.id.reset();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        insertRow(db, entry);
        entry.id = db.lastInsertRowId();
        return entry;
    });
}

std::vector<AuthAuditEntry> AuthAuditRepository::all() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM authorization_audit_log ORDER BY id ASC");
    });
}

std::int64_t AuthAuditRepository::prune(std::int64_t olderThanMs, std::int64_t limit) {
    return auth_log_repositories_detail::pruneLogRows(*this, tableName(), olderThanMs, limit);
}

}  // namespace TembraCore
