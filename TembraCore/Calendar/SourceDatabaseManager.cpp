#include "TembraCore/Calendar/SourceDatabaseManager.h"

#include <utility>

#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

SourceDatabaseManager::SourceDatabaseManager(std::shared_ptr<DatabaseManager> databaseManager,
                                             IdentityContext identity)
    : databaseManager_(std::move(databaseManager)), identity_(std::move(identity)) {}

Async::Task<std::shared_ptr<SQLite::Pool>> SourceDatabaseManager::openPool(std::string sourceSub) {
    co_await enter();
    auto opening = databaseManager_->sourcePool(identity_, sourceSub);
    auto pool = co_await std::move(opening);
    {
        std::lock_guard lock(openSourcesLock_);
        openSources_.insert(sourceSub);
    }
    co_return pool;
}

Async::Task<std::shared_ptr<CalendarEventRepository>> SourceDatabaseManager::eventRepository(
    std::string sourceSub) {
    auto opening = repositories(std::move(sourceSub));
    auto opened = co_await std::move(opening);
    co_return opened.events;
}

Async::Task<SourceRepositories> SourceDatabaseManager::repositories(std::string sourceSub) {
    auto opening = openPool(std::move(sourceSub));
    auto pool = co_await std::move(opening);
    const std::shared_ptr<const AuthorizationPolicy> policy =
        std::make_shared<PermissiveLoggingPolicy>();
    SourceRepositories result;
    result.events = std::make_shared<CalendarEventRepository>(pool, identity_, policy, false,
                                                              RepositoryTelemetry());
    result.syncState = std::make_shared<CalendarSyncStateRepository>(pool, identity_, policy, false,
                                                                     RepositoryTelemetry());
    co_return result;
}

Async::Task<void> SourceDatabaseManager::close(std::string sourceSub) {
    co_await enter();
    auto releasing = databaseManager_->releaseSourcePool(identity_, sourceSub);
    co_await std::move(releasing);
    std::lock_guard lock(openSourcesLock_);
    openSources_.erase(sourceSub);
}

Async::Task<void> SourceDatabaseManager::deleteCache(std::string sourceSub) {
    co_await enter();
    auto removing = databaseManager_->removeSourceDatabase(identity_, sourceSub);
    co_await std::move(removing);
    {
        std::lock_guard lock(openSourcesLock_);
        openSources_.erase(sourceSub);
    }
    log_.info("deleted source cache");
}

std::set<std::string> SourceDatabaseManager::openSourceSubs() const {
    std::lock_guard lock(openSourcesLock_);
    return openSources_;
}

}  // namespace TembraCore
