#pragma once

// The local calendar store in memory, behaving as the platform store does for the calendar code:
// nothing is read or written without full access, a source takes new events only while it has a
// writable calendar, an update or reminder change needs the occurrence (event id and original
// start), alarms are minutes before the start, and deleting an unknown event succeeds.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/LocalCalendarStore.h"

namespace TembraCore::Testing {

class InMemoryLocalCalendarStore final : public LocalCalendarStore {
  public:
    struct StoredEvent {
        std::string sourceIdentifier;
        CalendarEventDraft draft;
        std::vector<std::int64_t> alarmMinutes;
    };
    // One write as the store received it.
    struct UpdateCall {
        std::string eventId;
        std::int64_t originalStartsAtMs = 0;
        CalendarEventDraft draft;
        CalendarEditScope scope = CalendarEditScope::single;
        std::string sourceIdentifier;
        bool operator==(const UpdateCall&) const = default;
    };

    void setAuthorization(LocalCalendarAuthorization authorization) {
        std::lock_guard lock(mutex_);
        authorization_ = authorization;
    }
    void addSource(std::string identifier, std::string title, bool isWritable) {
        std::lock_guard lock(mutex_);
        facts_[identifier] = {std::move(title), isWritable};
    }
    void putEvent(std::string eventId, StoredEvent event) {
        std::lock_guard lock(mutex_);
        events_[std::move(eventId)] = std::move(event);
    }
    std::optional<StoredEvent> event(const std::string& eventId) const {
        std::lock_guard lock(mutex_);
        const auto found = events_.find(eventId);
        if (found == events_.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<UpdateCall> updates() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }

    LocalCalendarAuthorization authorizationStatus() const override {
        std::lock_guard lock(mutex_);
        return authorization_;
    }
    Async::Task<LocalCalendarAuthorization> requestAccess() override {
        co_return authorizationStatus();
    }
    Async::Task<std::vector<LocalCalendarSourceInfo>> sources() override {
        std::vector<LocalCalendarSourceInfo> listed;
        std::lock_guard lock(mutex_);
        if (authorization_ == LocalCalendarAuthorization::fullAccess)
            for (const auto& [identifier, facts] : facts_)
                listed.push_back({identifier, facts.title, std::nullopt});
        co_return listed;
    }
    Async::Task<std::map<std::string, LocalCalendarSourceFacts>> sourceFacts() override {
        std::lock_guard lock(mutex_);
        if (authorization_ != LocalCalendarAuthorization::fullAccess)
            co_return std::map<std::string, LocalCalendarSourceFacts>{};
        co_return facts_;
    }
    Async::Task<std::vector<RemoteCalendarEvent>> events(std::string sourceIdentifier,
                                                         std::int64_t fromMs,
                                                         std::int64_t toMs) override {
        std::vector<RemoteCalendarEvent> listed;
        std::lock_guard lock(mutex_);
        if (authorization_ != LocalCalendarAuthorization::fullAccess)
            co_return listed;
        for (const auto& [id, stored] : events_) {
            if (stored.sourceIdentifier != sourceIdentifier || stored.draft.startsAtMs < fromMs ||
                stored.draft.startsAtMs >= toMs)
                continue;
            RemoteCalendarEvent event;
            event.googleEventId = id;
            event.title = stored.draft.title;
            event.startsAt = stored.draft.startsAtMs;
            event.endsAt = stored.draft.endsAtMs;
            event.isAllDay = stored.draft.isAllDay;
            for (const std::int64_t minutes : stored.alarmMinutes)
                event.reminders.push_back({"notification", minutes});
            listed.push_back(std::move(event));
        }
        co_return listed;
    }
    Async::Task<std::string> createEvent(CalendarEventDraft draft,
                                         std::string sourceIdentifier) override {
        std::lock_guard lock(mutex_);
        requireFullAccess();
        const auto facts = facts_.find(sourceIdentifier);
        if (facts == facts_.end() || !facts->second.isWritable)
            throw LocalCalendarWriteError(LocalCalendarWriteError::Kind::noWritableCalendar);
        const std::string id = "local-" + std::to_string(++created_);
        std::vector<std::int64_t> alarms =
            draft.reminders.leadMinutes().value_or(std::vector<std::int64_t>{});
        events_[id] = {std::move(sourceIdentifier), std::move(draft), std::move(alarms)};
        co_return id;
    }
    Async::Task<void> updateEvent(std::string eventId, std::int64_t originalStartsAtMs,
                                  CalendarEventDraft draft, CalendarEditScope scope,
                                  std::string sourceIdentifier) override {
        std::lock_guard lock(mutex_);
        requireFullAccess();
        updates_.push_back({eventId, originalStartsAtMs, draft, scope, sourceIdentifier});
        StoredEvent& stored = occurrence(eventId, originalStartsAtMs, sourceIdentifier);
        stored.draft = std::move(draft);
        co_return;
    }
    Async::Task<void> setReminders(std::string eventId, std::int64_t originalStartsAtMs,
                                   std::optional<std::vector<std::int64_t>> minutes,
                                   std::string sourceIdentifier) override {
        std::lock_guard lock(mutex_);
        requireFullAccess();
        StoredEvent& stored = occurrence(eventId, originalStartsAtMs, sourceIdentifier);
        if (minutes)
            stored.alarmMinutes = std::move(*minutes);
        co_return;
    }
    Async::Task<void> deleteEvent(std::string eventId, std::string sourceIdentifier) override {
        std::lock_guard lock(mutex_);
        requireFullAccess();
        const auto found = events_.find(eventId);
        if (found != events_.end() && found->second.sourceIdentifier == sourceIdentifier)
            events_.erase(found);
        co_return;
    }

  private:
    void requireFullAccess() const {
        if (authorization_ != LocalCalendarAuthorization::fullAccess)
            throw LocalCalendarWriteError(LocalCalendarWriteError::Kind::writeUnauthorized);
    }
    StoredEvent& occurrence(const std::string& eventId, std::int64_t originalStartsAtMs,
                            const std::string& sourceIdentifier) {
        const auto found = events_.find(eventId);
        if (found == events_.end() || found->second.sourceIdentifier != sourceIdentifier ||
            found->second.draft.startsAtMs != originalStartsAtMs)
            throw LocalCalendarWriteError(LocalCalendarWriteError::Kind::saveFailed);
        return found->second;
    }

    mutable std::mutex mutex_;
    LocalCalendarAuthorization authorization_ = LocalCalendarAuthorization::fullAccess;
    std::map<std::string, LocalCalendarSourceFacts> facts_;
    std::map<std::string, StoredEvent> events_;
    std::vector<UpdateCall> updates_;
    int created_ = 0;
};

}  // namespace TembraCore::Testing
