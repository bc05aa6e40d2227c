#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarTokenProviding.h"
#include "TembraCore/Calendar/CalendarWriting.h"
#include "TembraCore/Calendar/GoogleEventWriteBodies.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace TembraCore {

// Writes the user's changes to one Google calendar through Calendar API v3: inserts, patches of
// an occurrence, of a whole series or of reminders only, and deletes. Rate limits and
// unavailability are retried with capped, deterministically jittered back-off; a 401 refreshes the
// token once; Google's refusals become typed errors (`CalendarWriteFailureReason` words them).
// It sends no If-Match: an edit carries no etag, so the last write wins.
//
// Errors: `TembraError` auth `networkFailed` (transport, unusable address, a failure status, an
// unreadable insert reply, series times missing, 503 to the end), `tokenRefreshFailed`,
// `rateLimited` (no retry-after), `insufficientScope` (needed: the events scope) and
// `GoogleCalendarWriteRefused`. The token source's errors pass through unchanged, as do the body
// writer's and the series lookup's.
//
// Its fields never change, so writes may interleave at their suspension points; one write never
// runs two requests at once. No log line holds an address, a token, a title or the subject.
class GoogleCalendarWriter final : public CalendarWriting {
  public:
    static constexpr int defaultMaxTransientAttempts = 5;

    // Pauses the calling task for the given seconds; never fails. `GoogleCalendarClient::sleepOn`
    // makes one on a clock.
    using Sleep = std::function<Async::Task<void>(double seconds)>;

    struct Configuration {
        std::shared_ptr<HTTPClient> http;
        std::shared_ptr<CalendarTokenProviding> tokens;
        std::string sourceSub;  // whose tokens are used
        std::string calendarID = "primary";
        // Scheme and host (and port) the API paths go below: a setting, so tests reach a fake.
        std::string apiHost = "https://www.googleapis.com";
        Sleep sleep;
        int maxTransientAttempts = defaultMaxTransientAttempts;  // requests while 429/503 persist
    };

    explicit GoogleCalendarWriter(Configuration configuration);

    // Guests are e-mailed about a new event only when it has some.
    Async::Task<std::string> create(CalendarEventDraft draft) override;
    // `allEvents` on an occurrence moves its series' master by the occurrence's own change.
    Async::Task<void> update(CalendarEventEdit edit) override;
    // Never mails guests; unspecified reminders turn every reminder off.
    Async::Task<void> updateReminders(CalendarReminderEdit edit) override;
    // An event Google no longer has (404, 410) counts as deleted.
    Async::Task<void> deleteEvent(std::string eventId) override;

  private:
    Async::Task<void> patchEvent(std::string eventId, CalendarEventDraft draft,
                                 AttendeeNotification notify);
    Async::Task<void> patchSeries(std::string seriesId, CalendarEventEdit edit);
    Async::Task<std::optional<std::string>> recurringEventId(std::string eventId);
    Async::Task<std::optional<GoogleEventWriteBodies::SeriesTimes>> seriesTimes(
        std::string eventId);
    Async::Task<HTTPResponse> send(HTTPRequest::Method method, std::string url,
                                   std::optional<std::string> body);
    Async::Task<HTTPResponse> sendOnce(HTTPRequest::Method method, std::string url,
                                       std::optional<std::string> body, std::string token,
                                       bool allowRefresh);
    [[noreturn]] void refusal(int status, const std::string& body) const;
    // <host>/calendar/v3/calendars/<id><path>, with "sendUpdates" when given; throws
    // `networkFailed` when no address results.
    std::string eventsURL(std::string_view path,
                          std::optional<AttendeeNotification> sendUpdates) const;
    std::string eventPath(std::string_view eventId) const;

    Configuration configuration_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
