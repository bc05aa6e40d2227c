#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace SQLite {
class Pool;
}

namespace TembraCore {

class CalendarEventRepository;
class CalendarSyncStateRepository;
class DatabaseManager;

// How readers reach the events of one connected calendar source.
class SourceEventResolving {
  public:
    virtual ~SourceEventResolving() = default;
    // Opens the source's cache on first use; throws TembraDatabaseError when it cannot.
    virtual Async::Task<std::shared_ptr<CalendarEventRepository>> eventRepository(
        std::string sourceSub) = 0;
};

// The two repositories of one source's cache, over one pool.
struct SourceRepositories {
    std::shared_ptr<CalendarEventRepository> events;
    std::shared_ptr<CalendarSyncStateRepository> syncState;
};

// Owns the cache databases of the signed-in account's calendar sources: one SQLite file per source
// below the account folder ("sources/<hashed subject>.sqlite"), opened and migrated on demand
// through the database manager, which caches the pools. The account's own mirror is not managed
// here.
class SourceDatabaseManager final : public Async::Actor, public SourceEventResolving {
  public:
    SourceDatabaseManager(std::shared_ptr<DatabaseManager> databaseManager,
                          IdentityContext identity);

    Async::Task<std::shared_ptr<CalendarEventRepository>> eventRepository(
        std::string sourceSub) override;
    Async::Task<SourceRepositories> repositories(std::string sourceSub);
    // Forgets the source's pool; the cache stays on disk.
    Async::Task<void> close(std::string sourceSub);
    // Removes the cache file and its "-wal" and "-shm" companions; the next request makes a new,
    // empty cache. Throws TembraDatabaseError when a file cannot be removed.
    Async::Task<void> deleteCache(std::string sourceSub);
    // The sources opened since their last close or delete.
    std::set<std::string> openSourceSubs() const;

  private:
    Async::Task<std::shared_ptr<SQLite::Pool>> openPool(std::string sourceSub);

    std::shared_ptr<DatabaseManager> databaseManager_;
    IdentityContext identity_;
    mutable std::mutex openSourcesLock_;  // written on the actor, read from anywhere
    std::set<std::string> openSources_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
