#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Networking/URL.h"

// The addresses of the Google Calendar API v3 reads, below a configurable API host.
namespace TembraCore::GoogleCalendarRequests {

// Which events a list request asks for.
struct EventsQuery {
    bool isSync = true;                    // false: an explicit window (backfill)
    std::optional<std::string> syncToken;  // sync mode; an empty token is still sent
    std::optional<std::string> pageToken;
    // The window, ms since 1970 UTC: the caller's in window mode, now minus the look-back to now
    // plus the look-forward in a full sync (sync mode without a token).
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

// The calendar id as one path segment: every character but RFC 3986's unreserved ones, the
// sub-delimiters, ":" and "@" is escaped, "/" included, so an id cannot reach another path.
std::string encodedPathSegment(std::string_view text);

// <host>/calendar/v3/calendars/<id>/events with "singleEvents", "maxResults" 250, "showDeleted",
// then the token or the window, then the page token. Nothing when no address can be formed.
std::optional<URL> eventsListURL(const URL& apiHost, std::string_view calendarID,
                                 const EventsQuery& query);

// <host>/calendar/v3/users/me/calendarList/<id>.
std::optional<URL> calendarListEntryURL(const URL& apiHost, std::string_view calendarID);

}  // namespace TembraCore::GoogleCalendarRequests
