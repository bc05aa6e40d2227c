#include "TembraCore/Calendar/CalendarSyncManager.h"

#include <string>
#include <utility>

#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/CalendarDefaultsSyncService.h"
#include "TembraCore/Calendar/CalendarEventApplier.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

namespace calendar_sync_manager_detail {

// The stage's error around the database error of what is being handled.
CalendarSyncPassError databaseFailure(CalendarSyncStage stage) {
    return CalendarSyncPassError(
        stage, std::make_exception_ptr(TembraDatabaseError::from(std::current_exception())));
}

bool isTokenExpiry(const CalendarClientError& error) {
    return error.kind() == CalendarClientError::Kind::syncTokenExpired;
}

}  // namespace calendar_sync_manager_detail

std::string_view rawValue(CalendarSyncMode mode) {
    return mode == CalendarSyncMode::full ? "full" : "incremental";
}

std::string_view rawValue(CalendarSyncStage stage) {
    switch (stage) {
        case CalendarSyncStage::cursorRead:
            return "cursor-read";
        case CalendarSyncStage::fetch:
            return "fetch";
        case CalendarSyncStage::apply:
            return "apply";
        case CalendarSyncStage::cursorPersist:
            return "cursor-persist";
        case CalendarSyncStage::unattributed:
            return "unattributed";
    }
    return "unattributed";
}

std::optional<CalendarSyncStage> calendarSyncStageFromRawValue(std::string_view raw) {
    for (const auto stage :
         {CalendarSyncStage::cursorRead, CalendarSyncStage::fetch, CalendarSyncStage::apply,
          CalendarSyncStage::cursorPersist, CalendarSyncStage::unattributed}) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

CalendarSyncPassError::CalendarSyncPassError(CalendarSyncStage stage, std::exception_ptr underlying)
    : std::runtime_error("calendar sync pass failed [stage=" + std::string(rawValue(stage)) + "]"),
      stage_(stage),
      underlying_(std::move(underlying)) {}

CalendarSyncManager::CalendarSyncManager(std::string sourceSub,
                                         std::shared_ptr<CalendarFetching> client,
                                         std::shared_ptr<CalendarEventRepository> sourceEvents,
                                         std::shared_ptr<CalendarSyncStateRepository> syncState,
                                         std::shared_ptr<CalendarEventRepository> mirrorEvents,
                                         std::shared_ptr<const CalendarNotifying> notifier,
                                         std::function<std::int64_t()> nowMs,
                                         std::shared_ptr<CalendarDefaultsSyncing> defaults)
    : sourceSub_(std::move(sourceSub)),
      client_(std::move(client)),
      sourceEvents_(std::move(sourceEvents)),
      syncState_(std::move(syncState)),
      mirrorEvents_(std::move(mirrorEvents)),
      notifier_(std::move(notifier)),
      nowMs_(std::move(nowMs)),
      defaults_(std::move(defaults)) {}

Async::Task<CalendarSyncPassResult> CalendarSyncManager::syncOnce() {
    using namespace calendar_sync_manager_detail;
    co_await enter();
    std::optional<std::string> storedToken;
    try {
        const auto state = syncState_->state(sourceSub_);
        if (state)
            storedToken = state->syncToken;
    } catch (...) {
        throw databaseFailure(CalendarSyncStage::cursorRead);
    }

    try {
        auto running = runPass(storedToken);
        PassResult result = co_await std::move(running);
        co_return result;
    } catch (const CalendarClientError& error) {
        if (!isTokenExpiry(error))
            throw;
    }

    log_.info("calendar sync token expired; dropping + re-running full");
    try {
        CalendarSyncState cleared;
        cleared.sourceSub = sourceSub_;
        syncState_->insert(std::move(cleared));
    } catch (...) {
        throw databaseFailure(CalendarSyncStage::cursorPersist);
    }
    auto rerunning = runPass(std::nullopt);
    PassResult result = co_await std::move(rerunning);
    co_return result;
}

Async::Task<CalendarSyncPassResult> CalendarSyncManager::runPass(
    std::optional<std::string> syncToken) {
    using namespace calendar_sync_manager_detail;
    const bool ranWithoutToken = !syncToken.has_value();
    CalendarListResult fetched;
    try {
        auto fetching = client_->fetch(syncToken);
        fetched = co_await std::move(fetching);
    } catch (const CalendarClientError& error) {
        if (isTokenExpiry(error))
            throw;
        throw CalendarSyncPassError(CalendarSyncStage::fetch, std::current_exception());
    } catch (...) {
        throw CalendarSyncPassError(CalendarSyncStage::fetch, std::current_exception());
    }

    CalendarEventApplier::Outcome applied;
    try {
        applied = CalendarEventApplier(sourceSub_, sourceEvents_, mirrorEvents_)
                      .apply(fetched, /*reconcileWindow=*/true);
    } catch (...) {
        throw databaseFailure(CalendarSyncStage::apply);
    }
    std::int64_t changed = applied.total();
    if (applied.purgedCancelled > 0) {
        log_.info("calendar sync removed " + std::to_string(applied.purgedCancelled) +
                  " cancelled/deleted event(s)");
    }
    if (applied.purgedSnapshot > 0) {
        log_.info("calendar removal-reconcile purged " + std::to_string(applied.purgedSnapshot) +
                  " stale in-window row(s)");
    }

    if (defaults_) {
        bool defaultsFailed = false;
        try {
            auto refreshing = defaults_->refreshDefaultReminders();
            const bool updated = co_await std::move(refreshing);
            if (updated)
                ++changed;
        } catch (...) {
            defaultsFailed = true;
        }
        if (defaultsFailed)
            log_.warn("calendar default-reminders refresh failed; will retry next pass");
    }

    bool tokenChanged = false;
    try {
        tokenChanged = persistCursor(fetched, ranWithoutToken);
    } catch (...) {
        throw databaseFailure(CalendarSyncStage::cursorPersist);
    }

    const auto mode = ranWithoutToken ? CalendarSyncMode::full : CalendarSyncMode::incremental;
    log_.info("calendar sync pass complete [mode=" + std::string(rawValue(mode)) + ", fetched=" +
              std::to_string(fetched.events.size()) + ", changed=" + std::to_string(changed) + "]");
    if (changed > 0 || tokenChanged)
        notifier_->post(calendarSyncCompletedNotification, sourceSub_);

    PassResult result;
    result.mode = mode;
    result.upserted = static_cast<std::int64_t>(fetched.events.size());
    result.newSyncToken = fetched.nextSyncToken;
    co_return result;
}

bool CalendarSyncManager::persistCursor(const CalendarListResult& result, bool ranWithoutToken) {
    const auto stored = syncState_->state(sourceSub_);
    const std::optional<std::string> storedToken = stored ? stored->syncToken : std::nullopt;
    CalendarSyncState next;
    next.sourceSub = sourceSub_;
    next.syncToken = result.nextSyncToken ? result.nextSyncToken : storedToken;
    next.lastFullSyncAtMs = ranWithoutToken ? std::optional<std::int64_t>(nowMs_())
                                            : (stored ? stored->lastFullSyncAtMs : std::nullopt);
    syncState_->insert(std::move(next));
    return result.nextSyncToken && result.nextSyncToken != storedToken;
}

}  // namespace TembraCore
