#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Database/DatabaseTier.h"
#include "TembraCore/Host/HostEnvironmentProviding.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

namespace AppGroup {
// The application group whose container holds the data root where the platform has one.
inline constexpr std::string_view identifier = "group.ai.tembra.shared";
}  // namespace AppGroup

enum class AccountDirectoryRelocation { moved, alreadyMoved, noData, conflict };

namespace DatabaseConfiguration {
// The one pool configuration: foreign keys on, write-ahead log, 5 s busy wait, suspension
// observed, and on every connection "PRAGMA synchronous = NORMAL" plus, on writable ones,
// incremental auto-vacuum and a persistent write-ahead log.
SQLite::Configuration standard(std::string label);
}  // namespace DatabaseConfiguration

// The one gateway to every database file: it lays out the data root ("Tembra" in the host's
// shared container), opens each file as a pool, migrates it before anyone sees it, caches the pools
// by path, and moves or removes account folders. Every failure leaves as a TembraDatabaseError.
class DatabaseManager : public Async::Actor {
  public:
    using Migrate = std::function<void(DatabaseTier, SQLite::Pool&)>;
    using Pool = std::shared_ptr<SQLite::Pool>;

    DatabaseManager(std::shared_ptr<const HostEnvironmentProviding> host, Migrate migrate);
    // With the standard migration runner.
    explicit DatabaseManager(std::shared_ptr<const HostEnvironmentProviding> host);

    Async::Task<Pool> globalPool();
    Async::Task<Pool> accountPool(IdentityContext identity);
    Async::Task<void> releaseAccountPool(IdentityContext identity);
    Async::Task<AccountDirectoryRelocation> relocateAccountDirectory(std::string from,
                                                                     std::string to);
    Async::Task<void> removeAccountDirectory(std::string accountKey);
    Async::Task<int> removeRetiredAccountStubs(std::string accountKey,
                                               std::vector<std::string> aliases);
    Async::Task<Pool> sourcePool(IdentityContext identity, std::string sourceID);
    Async::Task<void> releaseSourcePool(IdentityContext identity, std::string sourceID);
    Async::Task<void> removeSourceDatabase(IdentityContext identity, std::string sourceID);
    Async::Task<Pool> pool(std::filesystem::path file, DatabaseTier tier);

    // Pure path computations.
    std::filesystem::path dataRoot() const;
    std::filesystem::path sourceDatabaseURL(const std::string& accountID,
                                            const std::string& sourceID) const;
    std::filesystem::path notesAttachmentsDirectory(const IdentityContext& identity) const;

  private:
    std::filesystem::path accountsDirectory() const;
    std::filesystem::path accountDirectory(const std::string& accountKey) const;
    Pool openPool(const std::filesystem::path& file, DatabaseTier tier);
    void vacuumToIncrementalIfNeeded(SQLite::Pool& pool);
    void dropPools(const std::filesystem::path& directory);

    std::shared_ptr<const HostEnvironmentProviding> host_;
    Migrate migrate_;
    std::map<std::string, Pool> pools_;
    TembraLogger log_{"db"};
};

}  // namespace TembraCore
