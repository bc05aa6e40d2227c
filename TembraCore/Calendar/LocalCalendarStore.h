#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarEditModel.h"
#include "TembraCore/Calendar/RemoteCalendarEvent.h"

namespace TembraCore {

// A local source's subject is "apple:" followed by the store's source identifier.
inline constexpr std::string_view appleSourceSubPrefix = "apple:";
std::string appleSourceSub(std::string_view localSourceIdentifier);
// The identifier after "apple:"; any other text unchanged.
std::string localSourceIdentifier(std::string_view sourceSub);

// The app's access to the local calendar store; only full access reads or writes events.
enum class LocalCalendarAuthorization { notDetermined, denied, restricted, writeOnly, fullAccess };
std::string_view rawValue(LocalCalendarAuthorization authorization);
std::optional<LocalCalendarAuthorization> localCalendarAuthorizationFromRawValue(
    std::string_view text);

struct LocalCalendarSourceInfo {
    std::string sourceIdentifier;
    std::string title;
    std::optional<std::string> email;

    bool operator==(const LocalCalendarSourceInfo&) const = default;
};

struct LocalCalendarSourceFacts {
    std::string title;
    bool isWritable = false;  // at least one calendar accepts new events

    bool operator==(const LocalCalendarSourceFacts&) const = default;
};

// Why a write to the local store failed.
class LocalCalendarWriteError : public std::runtime_error {
  public:
    enum class Kind { writeUnauthorized, noWritableCalendar, saveFailed };
    explicit LocalCalendarWriteError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// The operating system's calendar store, as the application provides it. Reads answer nothing
// without full access; writes then throw `writeUnauthorized`.
class LocalCalendarStore {
  public:
    virtual ~LocalCalendarStore() = default;

    virtual LocalCalendarAuthorization authorizationStatus() const = 0;
    // Asks the user, then answers the status read afterwards; a refusal is not an error.
    virtual Async::Task<LocalCalendarAuthorization> requestAccess() = 0;
    // Each source once, in calendar order; none with an empty identifier.
    virtual Async::Task<std::vector<LocalCalendarSourceInfo>> sources() = 0;
    virtual Async::Task<std::map<std::string, LocalCalendarSourceFacts>> sourceFacts() = 0;
    // The events of the source's calendars in [fromMs, toMs), alarms mapped to reminders.
    virtual Async::Task<std::vector<RemoteCalendarEvent>> events(std::string sourceIdentifier,
                                                                 std::int64_t fromMs,
                                                                 std::int64_t toMs) = 0;
    // The new event's identifier.
    virtual Async::Task<std::string> createEvent(CalendarEventDraft draft,
                                                 std::string sourceIdentifier) = 0;
    // `originalStartsAtMs` picks the occurrence of a recurring event.
    virtual Async::Task<void> updateEvent(std::string eventId, std::int64_t originalStartsAtMs,
                                          CalendarEventDraft draft, CalendarEditScope scope,
                                          std::string sourceIdentifier) = 0;
    // No list: nothing changes; an empty list removes the occurrence's alarms.
    virtual Async::Task<void> setReminders(std::string eventId, std::int64_t originalStartsAtMs,
                                           std::optional<std::vector<std::int64_t>> minutes,
                                           std::string sourceIdentifier) = 0;
    // An unknown identifier is no error.
    virtual Async::Task<void> deleteEvent(std::string eventId, std::string sourceIdentifier) = 0;
};

namespace LocalSyncWindow {
inline constexpr std::int64_t lookBackSeconds = 1'209'600;     // 14 days
inline constexpr std::int64_t lookForwardSeconds = 2'592'000;  // 30 days
// [now - 14 days, now + 30 days), ms.
std::pair<std::int64_t, std::int64_t> window(std::int64_t nowMs);
}  // namespace LocalSyncWindow

namespace EventKitAlarmMapping {
// One alarm as a reminder: an absolute alarm measured from the event's start, a relative one
// from its offset (seconds, negative before the start). Nothing for an alarm after the start or
// an absolute alarm of an event without a start.
std::optional<RemoteReminder> reminder(std::optional<std::int64_t> eventStartMs,
                                       std::optional<std::int64_t> alarmAbsoluteMs,
                                       double relativeOffsetSeconds);
}  // namespace EventKitAlarmMapping

}  // namespace TembraCore
