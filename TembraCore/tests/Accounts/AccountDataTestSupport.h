#pragma once

// A migrated account file with the user-owned table registry over it and typed repositories that
// store rows exactly as given (ids and times fixed), as the account data jobs' tests need.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Accounts/AccountNotifying.h"
#include "TembraCore/Accounts/UserOwnedTables.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Sync/SyncTableBindingFactory.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore::Testing {

struct AccountDataStore {
    AccountDatabase database;
    IdentityContext identity = testIdentity();
    SyncBindingDependencies repositories = SyncBindingDependencies::make(
        database.pool, identity, std::make_shared<PermissiveLoggingPolicy>());

    std::vector<UserOwnedTable> tables() { return userOwnedTables(database.pool, identity); }

    // Stores the record with this id and these times, unstamped, as a pulled row would be.
    template <class Repository, class Record>
    Record seed(Repository& repository, Record record, std::string id, std::int64_t updatedAt,
                std::optional<std::int64_t> deletedAt = std::nullopt) {
        record.id = std::move(id);
        record.userSub = "user-sub";
        record.originDeviceId = "device-1";
        record.createdAt = 1'700'000'000'000;
        record.updatedAt = updatedAt;
        record.deletedAt = deletedAt;
        record.version = 1;
        record.schemaVersion = 1;
        return repository->applyRemote(std::move(record), false);
    }

    // Makes every update of the row with this id in `table` fail inside the database.
    void failUpdatesOf(const std::string& table, const std::string& id) {
        exec("CREATE TRIGGER fail_" + table + "_update BEFORE UPDATE ON " + table +
             " WHEN OLD.id = '" + id + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void failDeletesFrom(const std::string& table) {
        exec("CREATE TRIGGER fail_" + table + "_delete BEFORE DELETE ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void exec(const std::string& sql) {
        database.pool->write([&](SQLite::Connection& db) { db.execute(sql); });
    }
};

// Records the names posted, with the log as it stood at each post.
class RecordingAccountNotifier final : public AccountNotifying {
  public:
    explicit RecordingAccountNotifier(std::function<std::string()> logText = {})
        : logText_(std::move(logText)) {}

    void post(std::string_view name) const override {
        posts.emplace_back(name);
        logAtPost.push_back(logText_ ? logText_() : std::string());
    }

    mutable std::vector<std::string> posts;
    mutable std::vector<std::string> logAtPost;

  private:
    std::function<std::string()> logText_;
};

}  // namespace TembraCore::Testing
