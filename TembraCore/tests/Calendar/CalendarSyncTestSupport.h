#pragma once

// What the calendar sync tests share: a source cache and an account mirror on real migrated files,
// a fetcher that answers scripted results, and a notification centre that records what it is told.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Calendar/CalendarNotifications.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore::CalendarSyncTesting {

inline constexpr std::int64_t hourMs = 3'600'000;

inline RemoteCalendarEvent remoteEvent(std::string id, std::int64_t startsAt,
                                       std::string title = "Standup") {
    RemoteCalendarEvent event;
    event.googleEventId = std::move(id);
    event.title = std::move(title);
    event.startsAt = startsAt;
    event.endsAt = startsAt + hourMs;
    event.etag = "\"1\"";
    return event;
}

inline RemoteCalendarEvent cancelledEvent(std::string id) {
    RemoteCalendarEvent event;
    event.googleEventId = std::move(id);
    event.isCancelled = true;
    return event;
}

inline CalendarListResult changes(std::vector<RemoteCalendarEvent> events,
                                  std::optional<std::string> nextSyncToken = std::nullopt) {
    CalendarListResult result;
    result.events = std::move(events);
    result.nextSyncToken = std::move(nextSyncToken);
    return result;
}

// The cache of one source and the account's mirror, each a migrated file of its own tier.
struct SourceAndMirror {
    Testing::MigratedDatabase cache{DatabaseTier::source};
    Testing::MigratedDatabase account{DatabaseTier::account};
    std::shared_ptr<CalendarEventRepository> sourceEvents =
        std::make_shared<CalendarEventRepository>(cache.repository<CalendarEventRepository>());
    std::shared_ptr<CalendarSyncStateRepository> syncState =
        std::make_shared<CalendarSyncStateRepository>(
            cache.repository<CalendarSyncStateRepository>());
    std::shared_ptr<CalendarEventRepository> mirrorEvents =
        std::make_shared<CalendarEventRepository>(account.repository<CalendarEventRepository>());
};

// Answers each fetch with the next scripted step: a result, or an error to throw. Records the
// token of every call.
class ScriptedFetcher final : public CalendarFetching {
  public:
    using Step = std::variant<CalendarListResult, std::exception_ptr>;

    void answer(CalendarListResult result) {
        std::lock_guard guard(lock_);
        steps_.emplace_back(std::move(result));
    }
    template <class Error>
    void fail(Error error) {
        std::lock_guard guard(lock_);
        steps_.emplace_back(std::make_exception_ptr(std::move(error)));
    }
    std::vector<std::optional<std::string>> tokens() const {
        std::lock_guard guard(lock_);
        return tokens_;
    }

    Async::Task<CalendarListResult> fetch(std::optional<std::string> syncToken) override {
        Step step = next(std::move(syncToken));
        if (auto* error = std::get_if<std::exception_ptr>(&step))
            std::rethrow_exception(*error);
        co_return std::get<CalendarListResult>(std::move(step));
    }
    Async::Task<CalendarListResult> fetchWindow(std::int64_t, std::int64_t) override {
        throw std::logic_error("a sync pass never asks for a window");
    }

  private:
    Step next(std::optional<std::string> token) {
        std::lock_guard guard(lock_);
        tokens_.push_back(std::move(token));
        if (steps_.empty())
            throw std::logic_error("no scripted answer left");
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step;
    }

    mutable std::mutex lock_;
    std::deque<Step> steps_;
    std::vector<std::optional<std::string>> tokens_;
};

// A notification centre with the calendar notifier over it, recording the source subject of every
// "tembra.calendarSyncCompleted".
class RecordedNotifications {
  public:
    RecordedNotifications() {
        center_.addObserver(std::string(calendarSyncCompletedNotification), nullptr,
                            [this](const Notification& notification) {
                                std::lock_guard guard(lock_);
                                const auto found = notification.userInfo.find(
                                    std::string(CalendarNotificationKey::sourceSub));
                                completed_.push_back(found == notification.userInfo.end()
                                                         ? std::string()
                                                         : std::get<std::string>(found->second));
                            });
    }

    std::shared_ptr<const CalendarNotifying> notifier() const { return notifier_; }
    std::vector<std::string> completed() const {
        std::lock_guard guard(lock_);
        return completed_;
    }

  private:
    NotificationCenter center_;
    std::shared_ptr<const CalendarNotifying> notifier_ =
        std::make_shared<DefaultCalendarNotifier>(center_);
    mutable std::mutex lock_;
    std::vector<std::string> completed_;
};

}  // namespace TembraCore::CalendarSyncTesting
