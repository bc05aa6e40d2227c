#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Calendar/CalendarFetching.h"
#include "TembraCore/Calendar/CalendarTokenProviding.h"
#include "TembraCore/Calendar/GoogleCalendarRequests.h"
#include "TembraCore/Calendar/GoogleCalendarWire.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"

namespace Async {
class Clock;
}

namespace TembraCore {

// Reads one Google calendar of one connected Google source through Calendar API v3: pages through
// the events list keeping Google's sync token, backs off from 429 and 503 answers, refreshes the
// access token once after a 401 and turns every other outcome into a `CalendarClientError`.
// Read-only. Its fields never change after construction, so calls may interleave freely; the
// client must outlive the calls it runs. No log line holds an address, a token or the subject.
class GoogleCalendarClient final : public CalendarFetching, public CalendarDefaultsFetching {
  public:
    // The full-sync window around now, seconds.
    static constexpr double defaultLookBackSeconds = 1'209'600;     // 14 days
    static constexpr double defaultLookForwardSeconds = 2'592'000;  // 30 days
    static constexpr int defaultMaxTransientAttempts = 5;
    // A server that keeps handing out page tokens is cut off here (500,000 events).
    static constexpr int defaultMaxPagesPerFetch = 2'000;
    static constexpr const char* defaultAPIHost = "https://www.googleapis.com";

    // Pauses the calling task for the given seconds; never fails (a cancelled pause ends early).
    using Sleep = std::function<Async::Task<void>(double seconds)>;

    struct Configuration {
        std::shared_ptr<HTTPClient> http;
        std::shared_ptr<CalendarTokenProviding> tokens;
        std::string sourceSub;  // the connected Google source whose tokens are used
        std::string calendarID = "primary";
        // Scheme and host (and port) the API paths are put below: a setting, so tests reach a
        // loopback fake.
        std::string apiHost = defaultAPIHost;
        std::function<std::int64_t()> nowMs;  // wall clock of the full-sync window, ms since 1970
        Sleep sleep;
        double lookBackSeconds = defaultLookBackSeconds;
        double lookForwardSeconds = defaultLookForwardSeconds;
        int maxTransientAttempts = defaultMaxTransientAttempts;  // 429/503 answers for one page
        int maxPagesPerFetch = defaultMaxPagesPerFetch;
    };

    explicit GoogleCalendarClient(Configuration configuration);

    // A pause on `clock` that returns early, without error, when the task is cancelled. The
    // clock must outlive the client.
    static Sleep sleepOn(Async::Clock& clock);

    // Everything changed since the token (an empty one is still sent); without one, a full sync
    // of the window around now. Answers Google's last sync token.
    Async::Task<CalendarListResult> fetch(std::optional<std::string> syncToken) override;
    // Every event of [fromMs, toMs); never answers a sync token.
    Async::Task<CalendarListResult> fetchWindow(std::int64_t fromMs, std::int64_t toMs) override;
    Async::Task<std::vector<RemoteReminder>> fetchDefaultReminders() override;

  private:
    Async::Task<CalendarListResult> fetchAllPages(GoogleCalendarRequests::EventsQuery query);
    Async::Task<GoogleCalendarWire::EventsPage> fetchPage(
        GoogleCalendarRequests::EventsQuery query);
    Async::Task<HTTPResponse> authorizedGet(std::string url, std::string accessToken,
                                            bool allowRefresh);
    // The address of one page; a full sync's window is recomputed from now on every call.
    std::optional<std::string> eventsListURL(GoogleCalendarRequests::EventsQuery query) const;

    Configuration configuration_;
    TembraLogger log_;
};

}  // namespace TembraCore
