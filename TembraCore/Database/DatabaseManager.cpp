#include "TembraCore/Database/DatabaseManager.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "TembraCore/Database/Migrations/MigrationRunner.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Files/PrivateFiles.h"

namespace TembraCore {

namespace fs = std::filesystem;

namespace {

// SQLite creates the write-ahead-log companions with the main file's mode, so creating the file
// owner-only first keeps all three private.
void createPrivateFileIfMissing(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::fchmod(descriptor, 0600);
        ::close(descriptor);
    }
}

bool isRetiredStubOf(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SQLite::Configuration DatabaseConfiguration::standard(std::string label) {
    SQLite::Configuration configuration;
    configuration.label = std::move(label);
    configuration.foreignKeysEnabled = true;
    configuration.busyTimeoutSeconds = 5.0;
    configuration.observesSuspension = true;
    configuration.prepareConnection = [](SQLite::Connection& connection) {
        connection.execute("PRAGMA synchronous = NORMAL");
        if (connection.isReadOnly())
            return;
        connection.execute("PRAGMA auto_vacuum = INCREMENTAL");
        int persist = 1;
        const int code =
            sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        if (code != SQLITE_OK)
            throw SQLite::Error(code, "persistent write-ahead log refused");
    };
    return configuration;
}

DatabaseManager::DatabaseManager(std::shared_ptr<const HostEnvironmentProviding> host,
                                 Migrate migrate)
    : host_(std::move(host)), migrate_(std::move(migrate)) {}

DatabaseManager::DatabaseManager(std::shared_ptr<const HostEnvironmentProviding> host)
    : DatabaseManager(std::move(host),
                      [](DatabaseTier tier, SQLite::Pool& pool) { migrate(tier, pool); }) {}

fs::path DatabaseManager::dataRoot() const {
    return host_->sharedContainerDirectory() / "Tembra";
}

fs::path DatabaseManager::accountsDirectory() const {
    return dataRoot() / "accounts";
}

fs::path DatabaseManager::accountDirectory(const std::string& accountKey) const {
    return accountsDirectory() / shortSHA256Hex(accountKey);
}

fs::path DatabaseManager::sourceDatabaseURL(const std::string& accountID,
                                            const std::string& sourceID) const {
    return accountDirectory(accountID) / "sources" / (shortSHA256Hex(sourceID) + ".sqlite");
}

fs::path DatabaseManager::notesAttachmentsDirectory(const IdentityContext& identity) const {
    return accountDirectory(identity.accountId) / "notes-attachments";
}

Async::Task<DatabaseManager::Pool> DatabaseManager::globalPool() {
    return pool(dataRoot() / "global.sqlite", DatabaseTier::global);
}

Async::Task<DatabaseManager::Pool> DatabaseManager::accountPool(IdentityContext identity) {
    return pool(accountDirectory(identity.accountId) / "tembra.sqlite", DatabaseTier::account);
}

Async::Task<DatabaseManager::Pool> DatabaseManager::sourcePool(IdentityContext identity,
                                                               std::string sourceID) {
    return pool(sourceDatabaseURL(identity.accountId, sourceID), DatabaseTier::source);
}

Async::Task<DatabaseManager::Pool> DatabaseManager::pool(fs::path file, DatabaseTier tier) {
    co_await enter();
    if (auto cached = pools_.find(file.string()); cached != pools_.end())
        co_return cached->second;
    co_return openPool(file, tier);
}

DatabaseManager::Pool DatabaseManager::openPool(const fs::path& file, DatabaseTier tier) {
    try {
        createPrivateDirectories(file.parent_path());
        createPrivateFileIfMissing(file);
        const std::string label = "tembra." + std::string(rawValue(tier));
        auto opened = SQLite::Pool::open(file, DatabaseConfiguration::standard(label));
        migrate_(tier, *opened);
        vacuumToIncrementalIfNeeded(*opened);
        pools_.emplace(file.string(), opened);
        log_.info("opened " + label + " pool");
        return opened;
    } catch (const std::exception& error) {
        throw TembraDatabaseError::from(error);
    }
}

// Converts a file made before incremental auto-vacuum was configured. The conversion is upkeep,
// not a condition of use: when it fails (say the disk is too full for the copy) the file is used as
// it is and the next open tries again.
void DatabaseManager::vacuumToIncrementalIfNeeded(SQLite::Pool& pool) {
    try {
        pool.writeWithoutTransaction([](SQLite::Connection& connection) {
            if (connection.fetchInteger("PRAGMA auto_vacuum") == 2)
                return;
            connection.execute("VACUUM");
        });
    } catch (const std::exception& error) {
        log_.warn("auto-vacuum conversion failed; retried at the next open " +
                  diagnosticDescription(error));
    }
}

void DatabaseManager::dropPools(const fs::path& directory) {
    const std::string prefix = directory.string();
    std::erase_if(pools_, [&](const auto& entry) {
        return entry.first == prefix || entry.first.starts_with(prefix + "/");
    });
}

Async::Task<void> DatabaseManager::releaseAccountPool(IdentityContext identity) {
    co_await enter();
    pools_.erase((accountDirectory(identity.accountId) / "tembra.sqlite").string());
}

Async::Task<void> DatabaseManager::releaseSourcePool(IdentityContext identity,
                                                     std::string sourceID) {
    co_await enter();
    pools_.erase(sourceDatabaseURL(identity.accountId, sourceID).string());
}

Async::Task<AccountDirectoryRelocation> DatabaseManager::relocateAccountDirectory(std::string from,
                                                                                  std::string to) {
    co_await enter();
    const fs::path oldDirectory = accountDirectory(from);
    const fs::path newDirectory = accountDirectory(to);
    dropPools(oldDirectory);
    dropPools(newDirectory);
    std::error_code error;
    const bool oldExists = fs::exists(oldDirectory, error);
    const bool newExists = fs::exists(newDirectory, error);
    if (oldExists && newExists)
        co_return AccountDirectoryRelocation::conflict;
    if (!oldExists) {
        co_return newExists ? AccountDirectoryRelocation::alreadyMoved
                            : AccountDirectoryRelocation::noData;
    }
    fs::rename(oldDirectory, newDirectory, error);
    if (error)
        throw TembraDatabaseError::unknown("failed to relocate account directory");
    co_return AccountDirectoryRelocation::moved;
}

Async::Task<void> DatabaseManager::removeAccountDirectory(std::string accountKey) {
    co_await enter();
    const fs::path directory = accountDirectory(accountKey);
    dropPools(directory);
    std::error_code error;
    fs::remove_all(directory, error);
    if (error)
        throw TembraDatabaseError::unknown("failed to remove account directory");
}

Async::Task<int> DatabaseManager::removeRetiredAccountStubs(std::string accountKey,
                                                            std::vector<std::string> aliases) {
    co_await enter();
    std::vector<std::string> prefixes{shortSHA256Hex(accountKey) + ".stub-"};
    for (const auto& alias : aliases)
        prefixes.push_back(shortSHA256Hex(alias) + ".stub-");
    std::error_code error;
    fs::directory_iterator listing(accountsDirectory(), error);
    if (error)
        co_return 0;
    std::vector<fs::path> stubs;
    for (const auto& entry : listing) {
        const std::string name = entry.path().filename().string();
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const std::string& prefix) { return isRetiredStubOf(name, prefix); })) {
            stubs.push_back(entry.path());
        }
    }
    int removed = 0;
    for (const auto& stub : stubs) {
        fs::remove_all(stub, error);
        if (error)
            throw TembraDatabaseError::unknown("failed to remove a retired account stub");
        ++removed;
    }
    co_return removed;
}

Async::Task<void> DatabaseManager::removeSourceDatabase(IdentityContext identity,
                                                        std::string sourceID) {
    co_await enter();
    const fs::path file = sourceDatabaseURL(identity.accountId, sourceID);
    pools_.erase(file.string());
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        const fs::path target = file.string() + suffix;
        std::error_code error;
        if (!fs::exists(target, error))
            continue;
        fs::remove(target, error);
        if (error)
            throw TembraDatabaseError::unknown("failed to remove source cache file");
    }
}

}  // namespace TembraCore
