#pragma once
// What the tests of connected calendar sources share: a signed-in account's real files (the
// account database with its mirror, connected accounts and coverage, and the source caches), a
// notifier that records every notice, and sync passes scripted to succeed, fail or hold.
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Calendar/CalendarSyncCoordinator.h"
#include "TembraCore/Calendar/CalendarSyncManager.h"
#include "TembraCore/Calendar/ReconsentFlagService.h"
#include "TembraCore/Calendar/SourceDatabaseManager.h"
#include "TembraCore/Database/DatabaseManager.h"
#include "TembraCore/Repositories/CalendarBackfillCoverageRepository.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/tests/Support/FolderHost.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraCore::CalendarSourcesTesting {

struct Notice {
    std::string name;
    std::string sourceSub;
    bool operator==(const Notice&) const = default;
};

class RecordingNotifier final : public CalendarNotifying {
  public:
    void post(std::string_view name, const std::optional<std::string>& sourceSub) const override {
        std::lock_guard guard(lock_);
        notices_.push_back({std::string(name), sourceSub.value_or("")});
    }
    std::vector<Notice> notices() const {
        std::lock_guard guard(lock_);
        return notices_;
    }

  private:
    mutable std::mutex lock_;
    mutable std::vector<Notice> notices_;
};

// Passes that succeed, or throw the next scripted error; a held pass waits (ignoring
// cancellation, as a pass inside a database write would) until `release()`, then runs `onPass`.
class ScriptedPasses final : public CalendarSyncing {
  public:
    std::atomic<int> passes{0};
    std::function<void()> onPass;
    Async::ManualClock gate;
    std::atomic<bool> held{false};

    void fail(std::exception_ptr error) {
        std::lock_guard guard(lock_);
        errors_.push_back(std::move(error));
    }
    void release() { gate.advance(std::chrono::hours(1)); }

    Async::Task<CalendarSyncPassResult> syncOnce() override {
        ++passes;
        if (held) {
            Async::ManualClock* clock = &gate;
            auto wait = Async::spawn(Async::ThreadPool::shared(), [clock] {
                return Async::sleep(*clock, std::chrono::hours(1));
            });
            co_await wait.value();
        }
        if (onPass)
            onPass();
        std::exception_ptr error;
        {
            std::lock_guard guard(lock_);
            if (!errors_.empty()) {
                error = errors_.front();
                errors_.pop_front();
            }
        }
        if (error)
            std::rethrow_exception(error);
        co_return CalendarSyncPassResult{};
    }

  private:
    std::mutex lock_;
    std::deque<std::exception_ptr> errors_;
};

// The signed-in account's files on disk, with its repositories.
struct AccountFiles {
    Testing::TemporaryFolder folder;
    std::shared_ptr<DatabaseManager> databases =
        std::make_shared<DatabaseManager>(std::make_shared<Testing::FolderHost>(folder.path()));
    IdentityContext identity{"account-1", "user-1",    "user-1", "google",
                             "device-1",  "install-1", "owner"};
    std::shared_ptr<SourceDatabaseManager> sources =
        std::make_shared<SourceDatabaseManager>(databases, identity);
    std::shared_ptr<SQLite::Pool> accountPool =
        Async::blockOn([this] { return databases->accountPool(identity); });
    std::shared_ptr<CalendarEventRepository> mirror = make<CalendarEventRepository>();
    std::shared_ptr<ConnectedAccountRepository> accounts = make<ConnectedAccountRepository>();
    std::shared_ptr<CalendarBackfillCoverageRepository> coverage =
        make<CalendarBackfillCoverageRepository>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();

    template <class Repository>
    std::shared_ptr<Repository> make() const {
        return std::make_shared<Repository>(accountPool, identity,
                                            std::make_shared<PermissiveLoggingPolicy>(), false,
                                            RepositoryTelemetry());
    }
    std::filesystem::path cacheFile(const std::string& sourceSub) const {
        return databases->sourceDatabaseURL(identity.accountId, sourceSub);
    }
    std::int64_t count(const std::string& sql, const std::string& sourceSub) const {
        return accountPool->read(
            [&](SQLite::Connection& db) { return db.fetchInteger(sql, {sourceSub}).value_or(-1); });
    }
    void addMirrorEvent(const std::string& sourceSub, const std::string& id) {
        CalendarEvent event(id, "Standup");
        event.sourceSub = sourceSub;
        event.startsAtMs = 1'700'000'000'000;
        event.endsAtMs = 1'700'003'600'000;
        mirror->upsertEvent(event);
    }
};

inline std::shared_ptr<CalendarSyncCoordinator> makeCoordinator(
    std::shared_ptr<ReconsentFlagging> reconsent,
    std::shared_ptr<std::atomic<bool>> available = std::make_shared<std::atomic<bool>>(true)) {
    return std::make_shared<CalendarSyncCoordinator>(
        [] { return CalendarSyncCoordinator::inactiveIntervalSeconds; },
        [](double) -> Async::Task<void> { co_return; },
        [available]() -> Async::Task<bool> { co_return available->load(); }, std::move(reconsent));
}

}  // namespace TembraCore::CalendarSourcesTesting
