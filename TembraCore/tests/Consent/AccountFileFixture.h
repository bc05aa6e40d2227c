#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

// A real account file: the database manager lays it out under a temporary data root and runs
// every migration, exactly as at sign-in.
struct AccountFile {
    TemporaryFolder root;
    std::shared_ptr<DatabaseManager> manager =
        std::make_shared<DatabaseManager>(std::make_shared<FolderHost>(root.path()));
    IdentityContext identity = testIdentity();
    std::shared_ptr<SQLite::Pool> pool =
        Async::blockOn([this] { return manager->accountPool(identity); });
    std::shared_ptr<const AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();

    // A repository of a synced table of the account, with the permissive policy.
    template <class Repository>
    std::shared_ptr<Repository> synced() {
        return std::make_shared<Repository>(pool, identity, policy, RepositoryTelemetry());
    }
    // A repository of a table that is not synced; `audited` writes "authorization_audit_log" rows.
    template <class Repository>
    std::shared_ptr<Repository> plain(bool audited = false) {
        return std::make_shared<Repository>(pool, identity, policy, audited, RepositoryTelemetry());
    }

    void execute(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        pool->write([&](SQLite::Connection& db) { db.execute(sql, arguments); });
    }

    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return pool->read(
            [&](SQLite::Connection& db) { return db.fetchInteger(sql, arguments).value_or(0); });
    }

    std::vector<SQLite::Row> rows(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return pool->read([&](SQLite::Connection& db) { return db.fetchAll(sql, arguments); });
    }
};

}  // namespace TembraCore::Testing
