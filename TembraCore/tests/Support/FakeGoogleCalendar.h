#pragma once

// Google Calendar API v3, read side, as the calendar client and calendar sync meet it: an HTTP
// server on 127.0.0.1 at a port of its own. Use it like this:
//
//     FakeGoogleCalendar google;
//     google.loadICalendar("primary", fixtureFolder + "example_rrule.ics", fromMs, toMs);
//     configuration.apiHost = google.endpoint();   // over HttplibTestClient or CurlHTTPClient
//     ... a first pass, then:
//     google.cancelEvent("primary", id);           // or putEvent / changeEvent
//     google.expireSyncTokens("primary");          // the next syncToken request answers 410
//     google.script({429, {{"Retry-After", "30"}}, ""});  // answers the next request instead
//     google.requests();                           // every request, as sent
//
// Served: GET /calendar/v3/calendars/<id>/events ("syncToken", "pageToken", "timeMin", "timeMax",
// "showDeleted", "maxResults"; events are always single occurrences) and GET
// /calendar/v3/users/me/calendarList/<id> (its "defaultReminders"). Each calendar keeps a change
// log: every load, put, change and cancellation is one change, and a sync token yields the latest
// state of everything changed after it, cancelled items included, whatever the window. The last
// page of every list carries "nextSyncToken"; "maxResults" (at most the page size set here) splits
// pages. An unknown or expired sync token answers 410 "fullSyncRequired", a syncToken sent with a
// window 400. Without a token every event overlapping [timeMin, timeMax) is listed, by start.
//
// iCalendar files are read with libical and expanded into one event per occurrence: EXDATE
// instances are left out, a RECURRENCE-ID instance replaces the one it overrides, all-day values
// are written as "date", timed ones as "dateTime" with the zone's offset at that instant and the
// TZID as "timeZone" (floating and UTC times as "Z" and "UTC"). Instance ids are Google's:
// "<event id>_<original start, UTC basic format>" ("_<yyyymmdd>" for all-day ones).
//
// Writes: POST .../events inserts (a new id and etag; "start" and "end" required), GET, PATCH and
// DELETE .../events/<event id> read, patch and cancel one event, 404 for an unknown id. A patch
// merges as Google's does (nested objects merge, null clears a member, arrays replace) and the
// reply is the whole event with a new etag; deleting a cancelled event answers 410. With
// "sendUpdates" "all" every guest of the event is mailed ("invitation", "update",
// "cancellation"); "none" and "externalOnly" mail nobody, and any other value answers 400. Every
// request's body is recorded byte for byte.
//
// Every request needs "Authorization: Bearer <token>" (401 otherwise); once `acceptAccessTokens`
// is called, only those tokens. Scripted answers are played in order, one per request, before
// anything else is looked at. It logs nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore::Testing {

class FakeGoogleCalendar {
  public:
    // One event as served now: the resource sent, and the instants it was placed at.
    struct Event {
        std::string id;
        std::int64_t startMs = 0;  // ms since 1970 UTC; an all-day event's UTC midnight
        std::int64_t endMs = 0;    // exclusive
        bool isAllDay = false;
        bool isCancelled = false;
        nlohmann::json resource;
    };

    // A mail Google would send a guest about an event.
    struct GuestMail {
        std::string kind;  // "invitation", "update" or "cancellation"
        std::string eventID;
        std::string email;
        bool operator==(const GuestMail&) const = default;
    };

    struct Script {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string contentType = "application/json";
    };

    FakeGoogleCalendar();
    ~FakeGoogleCalendar();
    FakeGoogleCalendar(const FakeGoogleCalendar&) = delete;
    FakeGoogleCalendar& operator=(const FakeGoogleCalendar&) = delete;

    // "http://127.0.0.1:<port>": the client's API host.
    std::string endpoint() const;

    // Adds the occurrences of the file's VEVENTs that overlap [fromMs, toMs) (recurring ones may
    // be endless) to the calendar, one change each; returns their number. Throws when the file
    // cannot be read or parsed.
    std::size_t loadICalendar(const std::string& calendarID, const std::string& path,
                              std::int64_t fromMs, std::int64_t toMs);
    // Adds or replaces an event resource (it needs an "id", and "start"/"end" with "date" or a
    // "dateTime" in RFC 3339) as one change.
    void putEvent(const std::string& calendarID, nlohmann::json resource);
    // Edits an event's resource in place as one change (a new etag); false for an unknown id.
    bool changeEvent(const std::string& calendarID, const std::string& eventID,
                     const std::function<void(nlohmann::json&)>& edit);
    // Marks an event cancelled as one change: the resource shrinks to id, etag and status, as
    // Google sends a deleted event. False for an unknown id.
    bool cancelEvent(const std::string& calendarID, const std::string& eventID);
    // Every sync token handed out so far for the calendar answers 410 from now on.
    void expireSyncTokens(const std::string& calendarID);
    // The calendarList entry's "defaultReminders" (the calendar need not hold events).
    void setDefaultReminders(const std::string& calendarID, nlohmann::json reminders);
    // The most events one page holds, whatever "maxResults" asks (at least 1).
    void setPageSize(std::size_t events);
    void acceptAccessTokens(std::set<std::string> tokens);
    void script(Script reply);

    // The calendar's events as served now, cancelled ones included, by start then id.
    std::vector<Event> events(const std::string& calendarID) const;
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    std::vector<GuestMail> guestMails() const;
    // The "token" field of every POST to "/revoke" that was not answered by a script.
    std::vector<std::string> revokedTokens() const;

    // The query of a recorded request, names and values percent-decoded.
    static std::map<std::string, std::string> queryItems(const RecordedRequest& request);
    // Google's error body: {"error":{"code","message","errors":[{"domain","reason","message"}],
    // "status"}}.
    static std::string errorBody(int code, const std::string& reason, const std::string& status);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace TembraCore::Testing
