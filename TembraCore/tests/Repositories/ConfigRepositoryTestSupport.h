#pragma once

#include <memory>
#include <string>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Database/DatabaseTier.h"
#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::Testing {

// A migrated database file of one tier in a temporary folder, and what a repository needs to be
// built over it.
struct MigratedDatabase {
    explicit MigratedDatabase(DatabaseTier tier)
        : pool(SQLite::Pool::open(folder.path() / "test.sqlite",
                                  DatabaseConfiguration::standard("tembra.account"))) {
        migrate(tier, *pool);
    }

    template <class Repository>
    Repository repository() const {
        return Repository(pool, identity, std::make_shared<PermissiveLoggingPolicy>(), false, {});
    }

    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments = {}) const {
        return pool->read(
            [&](SQLite::Connection& db) { return db.fetchInteger(sql, arguments).value_or(-1); });
    }

    void execute(const std::string& sql, const SQLite::Arguments& arguments = {}) const {
        pool->write([&](SQLite::Connection& db) { db.execute(sql, arguments); });
    }

    TemporaryFolder folder;
    std::shared_ptr<SQLite::Pool> pool;
    IdentityContext identity{"account-1", "user-1",    "user-1", "google",
                             "device-1",  "install-1", "owner"};
};

}  // namespace TembraCore::Testing
