#include "TembraCore/Repositories/ConsentRepositories.h"

#include <algorithm>

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<ConsentPolicy>;
template class BaseRepository<ConsentAuditEntry>;

namespace {

SQLite::Value keyArgument(const std::optional<std::string>& scopeKey) {
    if (!scopeKey)
        return nullptr;
    return *scopeKey;
}

// A stored id moves its own row; a new id lands on the row of its pair when there is one, so the
// pair never holds two rules. Moving a row onto a pair another row holds fails on the index.
constexpr std::string_view upsertPolicy =
    "INSERT INTO consent_policies (id, scope, scope_key, rule, updated_at_ms) VALUES (?, ?, ?, "
    "?, ?) ON CONFLICT(id) DO UPDATE SET scope = excluded.scope, scope_key = "
    "excluded.scope_key, rule = excluded.rule, updated_at_ms = excluded.updated_at_ms ON "
    "CONFLICT(scope, IFNULL(scope_key, '')) DO UPDATE SET rule = excluded.rule, updated_at_ms = "
    "excluded.updated_at_ms";

}  // namespace

ConsentPolicy ConsentPolicyRepository::insert(ConsentPolicy policy) {
    if (policy.id.empty())
        policy.id = UUIDv7::make().text();
    policy.updatedAtMs = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        db.execute(upsertPolicy, bindings(policy.columnValues()));
        auto stored = fetchRecord(db,
                                  "SELECT * FROM consent_policies WHERE scope = ? AND "
                                  "IFNULL(scope_key, '') = IFNULL(?, '')",
                                  {policy.scope, keyArgument(policy.scopeKey)});
        return stored.value_or(policy);
    });
}

std::optional<ConsentPolicy> ConsentPolicyRepository::policy(
    const std::string& scope, const std::optional<std::string>& scopeKey) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db, "SELECT * FROM consent_policies WHERE scope = ? AND scope_key IS ?",
                           {scope, keyArgument(scopeKey)});
    });
}

std::vector<ConsentPolicy> ConsentPolicyRepository::allPolicies() {
    return fetchAll();
}

void ConsentPolicyRepository::delete_(const std::string& scope,
                                      const std::optional<std::string>& scopeKey) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM consent_policies WHERE scope = ? AND scope_key IS ?",
                   {scope, keyArgument(scopeKey)});
    });
}

ConsentAuditEntry ConsentAuditRepository::append(ConsentAuditEntry entry) {
    entry.id.reset();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        insertRow(db, entry);
        const auto id = db.lastInsertRowId();
        auto stored = fetchRecord(db, "SELECT * FROM consent_audit WHERE id = ?", {id});
        if (stored)
            return *stored;
        entry.id = id;
        return entry;
    });
}

std::vector<ConsentAuditEntry> ConsentAuditRepository::recent(std::int64_t limit) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM consent_audit ORDER BY created_at_ms DESC, id DESC LIMIT ?",
            {std::max<std::int64_t>(limit, 0)});
    });
}

std::vector<ConsentAuditEntry> ConsentAuditRepository::allEntries() {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM consent_audit ORDER BY id ASC");
    });
}

}  // namespace TembraCore
