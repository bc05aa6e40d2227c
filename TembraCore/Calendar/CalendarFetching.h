#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/RemoteCalendarEvent.h"

namespace TembraCore {

// What one fetch of a calendar source answers.
struct CalendarListResult {
    std::vector<RemoteCalendarEvent> events;  // every page, in order
    std::optional<std::string> nextSyncToken;
    // True when `events` is the whole content of [windowFromMs, windowToMs): stored events of the
    // window missing from it may be removed.
    bool isFullWindowSnapshot = false;
    std::optional<std::int64_t> windowFromMs;
    std::optional<std::int64_t> windowToMs;

    bool operator==(const CalendarListResult&) const = default;
};

// Reads the events of one calendar source.
class CalendarFetching {
  public:
    virtual ~CalendarFetching() = default;
    // Everything changed since the token, or a snapshot of the source's window without one.
    virtual Async::Task<CalendarListResult> fetch(std::optional<std::string> syncToken) = 0;
    // Every event of [fromMs, toMs), ms since 1970 UTC.
    virtual Async::Task<CalendarListResult> fetchWindow(std::int64_t fromMs, std::int64_t toMs) = 0;
};

// Reads the default reminders of a source's calendar (Google sources only).
class CalendarDefaultsFetching {
  public:
    virtual ~CalendarDefaultsFetching() = default;
    virtual Async::Task<std::vector<RemoteReminder>> fetchDefaultReminders() = 0;
};

}  // namespace TembraCore
