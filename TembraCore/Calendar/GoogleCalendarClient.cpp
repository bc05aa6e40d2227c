#include "TembraCore/Calendar/GoogleCalendarClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Clock.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/GoogleAPIErrorReason.h"
#include "TembraCore/Calendar/GoogleRetryBackoff.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore {

namespace google_calendar_client_detail {

using Kind = CalendarClientError::Kind;

std::int64_t secondsToMs(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

std::string modeText(const GoogleCalendarRequests::EventsQuery& query) {
    if (!query.isSync)
        return "backfill-window";
    return query.syncToken ? "incremental" : "full";
}

std::string delayText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

Async::Task<void> sleepIgnoringCancellation(Async::Clock* clock, double seconds) {
    const auto duration = std::chrono::duration_cast<Async::Clock::Duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
    try {
        Async::Task<void> pause = Async::sleep(*clock, duration);
        co_await std::move(pause);
    } catch (const Async::CancellationError&) {
        // A cancelled pause simply ends early; the caller sees the cancellation at its next step.
    }
}

}  // namespace google_calendar_client_detail

GoogleCalendarClient::GoogleCalendarClient(Configuration configuration)
    : configuration_(std::move(configuration)), log_("calendar") {}

GoogleCalendarClient::Sleep GoogleCalendarClient::sleepOn(Async::Clock& clock) {
    Async::Clock* target = &clock;
    return [target](double seconds) {
        return google_calendar_client_detail::sleepIgnoringCancellation(target, seconds);
    };
}

Async::Task<CalendarListResult> GoogleCalendarClient::fetch(std::optional<std::string> syncToken) {
    GoogleCalendarRequests::EventsQuery query;
    query.isSync = true;
    query.syncToken = std::move(syncToken);
    Async::Task<CalendarListResult> fetching = fetchAllPages(std::move(query));
    co_return co_await std::move(fetching);
}

Async::Task<CalendarListResult> GoogleCalendarClient::fetchWindow(std::int64_t fromMs,
                                                                  std::int64_t toMs) {
    GoogleCalendarRequests::EventsQuery query;
    query.isSync = false;
    query.fromMs = fromMs;
    query.toMs = toMs;
    Async::Task<CalendarListResult> fetching = fetchAllPages(std::move(query));
    co_return co_await std::move(fetching);
}

Async::Task<CalendarListResult> GoogleCalendarClient::fetchAllPages(
    GoogleCalendarRequests::EventsQuery query) {
    using namespace google_calendar_client_detail;
    std::vector<RemoteCalendarEvent> events;
    std::optional<std::string> syncToken;
    int pageCount = 0;
    query.pageToken.reset();
    do {
        if (pageCount == configuration_.maxPagesPerFetch) {
            log_.warn("calendar sync fetch stopped after " + std::to_string(pageCount) +
                      " page(s) [page cap]");
            throw CalendarClientError(Kind::malformedResponse);
        }
        Async::Task<GoogleCalendarWire::EventsPage> fetching = fetchPage(query);
        GoogleCalendarWire::EventsPage page = co_await std::move(fetching);
        for (RemoteCalendarEvent& event : page.events)
            events.push_back(std::move(event));
        if (page.nextSyncToken)
            syncToken = std::move(page.nextSyncToken);
        ++pageCount;
        query.pageToken = std::move(page.nextPageToken);
    } while (query.pageToken);

    log_.info("calendar sync fetched " + std::to_string(events.size()) + " events across " +
              std::to_string(pageCount) + " page(s) [mode=" + modeText(query) + "]");
    CalendarListResult result;
    result.events = std::move(events);
    if (query.isSync)
        result.nextSyncToken = std::move(syncToken);
    co_return result;
}

std::optional<std::string> GoogleCalendarClient::eventsListURL(
    GoogleCalendarRequests::EventsQuery query) const {
    using namespace google_calendar_client_detail;
    const std::optional<URL> host = URL::parse(configuration_.apiHost);
    if (!host)
        return std::nullopt;
    if (query.isSync && !query.syncToken) {
        const std::int64_t now = configuration_.nowMs();
        query.fromMs = now - secondsToMs(configuration_.lookBackSeconds);
        query.toMs = now + secondsToMs(configuration_.lookForwardSeconds);
    }
    const std::optional<URL> url =
        GoogleCalendarRequests::eventsListURL(*host, configuration_.calendarID, query);
    if (!url)
        return std::nullopt;
    return url->string();
}

Async::Task<GoogleCalendarWire::EventsPage> GoogleCalendarClient::fetchPage(
    GoogleCalendarRequests::EventsQuery query) {
    using namespace google_calendar_client_detail;
    int transientAttempts = 0;
    while (true) {
        std::optional<std::string> url = eventsListURL(query);
        if (!url)
            throw CalendarClientError(Kind::malformedResponse);
        Async::Task<std::string> reading =
            configuration_.tokens->accessToken(configuration_.sourceSub);
        std::string accessToken = co_await std::move(reading);
        Async::Task<HTTPResponse> sending =
            authorizedGet(std::move(*url), std::move(accessToken), true);
        const HTTPResponse response = co_await std::move(sending);

        const int status = static_cast<int>(response.status);
        if (status == 200) {
            std::optional<GoogleCalendarWire::EventsPage> page =
                GoogleCalendarWire::readEventsPage(response.body);
            if (!page)
                throw CalendarClientError(Kind::malformedResponse);
            co_return std::move(*page);
        }
        const std::string detail = GoogleAPIErrorReason::detailText(status, response.body);
        if (status == 403 && GoogleAPIErrorReason::fromBody(response.body).kind ==
                                 GoogleAPIErrorReason::Kind::scope) {
            log_.warn("calendar sync fetch refused: scope missing [" + detail + "]");
            throw CalendarClientError(Kind::scopeMissing);
        }
        if (status == 410)
            throw CalendarClientError(Kind::syncTokenExpired);
        if (status != 429 && status != 503) {
            log_.warn("calendar sync fetch refused [" + detail + "]");
            throw CalendarClientError(Kind::transientExhausted);
        }
        ++transientAttempts;
        if (transientAttempts >= configuration_.maxTransientAttempts) {
            log_.warn("calendar sync gave up after " + std::to_string(transientAttempts) +
                      " transient attempt(s) [" + detail + "]");
            throw CalendarClientError(Kind::transientExhausted);
        }
        const double delay =
            googleBackoffDelaySeconds(transientAttempts, retryAfterSeconds(response.headers));
        log_.info("calendar sync backing off " + delayText(delay) + "s [status=" +
                  std::to_string(status) + ", attempt=" + std::to_string(transientAttempts) + "]");
        Async::Task<void> pause = configuration_.sleep(delay);
        co_await std::move(pause);
    }
}

Async::Task<HTTPResponse> GoogleCalendarClient::authorizedGet(std::string url,
                                                              std::string accessToken,
                                                              bool allowRefresh) {
    using namespace google_calendar_client_detail;
    HTTPRequest request;
    request.method = HTTPRequest::Method::get;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + accessToken}};
    std::optional<HTTPResponse> response;
    try {
        Async::Task<HTTPResponse> sending = configuration_.http->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const Async::CancellationError&) {
        throw;
    } catch (...) {
        // The transport's error may name the address: it is not passed on.
    }
    if (!response) {
        log_.warn("calendar sync fetch failed [transport]");
        throw CalendarClientError(Kind::transientExhausted);
    }
    if (response->status != 401)
        co_return std::move(*response);
    if (!allowRefresh) {
        log_.warn("calendar sync auth expired (second 401 after refresh)");
        throw CalendarClientError(Kind::authExpired);
    }
    std::optional<std::string> refreshed;
    try {
        Async::Task<std::string> refreshing =
            configuration_.tokens->refreshAccessToken(configuration_.sourceSub);
        refreshed = co_await std::move(refreshing);
    } catch (const Async::CancellationError&) {
        throw;
    } catch (...) {
    }
    if (!refreshed)
        throw CalendarClientError(Kind::authExpired);
    Async::Task<HTTPResponse> resending =
        authorizedGet(std::move(url), std::move(*refreshed), false);
    co_return co_await std::move(resending);
}

Async::Task<std::vector<RemoteReminder>> GoogleCalendarClient::fetchDefaultReminders() {
    using namespace google_calendar_client_detail;
    const std::optional<URL> host = URL::parse(configuration_.apiHost);
    std::optional<URL> url;
    if (host)
        url = GoogleCalendarRequests::calendarListEntryURL(*host, configuration_.calendarID);
    if (!url)
        throw CalendarClientError(Kind::malformedResponse);
    Async::Task<std::string> reading = configuration_.tokens->accessToken(configuration_.sourceSub);
    std::string accessToken = co_await std::move(reading);
    Async::Task<HTTPResponse> sending = authorizedGet(url->string(), std::move(accessToken), true);
    const HTTPResponse response = co_await std::move(sending);
    if (response.status != 200) {
        log_.warn(
            "calendarList defaults fetch failed [" +
            GoogleAPIErrorReason::detailText(static_cast<int>(response.status), response.body) +
            "]; will retry next pass");
        throw CalendarClientError(Kind::transientExhausted);
    }
    std::optional<std::vector<RemoteReminder>> reminders =
        GoogleCalendarWire::readDefaultReminders(response.body);
    if (!reminders)
        throw CalendarClientError(Kind::malformedResponse);
    log_.info("calendarList defaults fetched " + std::to_string(reminders->size()) +
              " reminder(s)");
    co_return std::move(*reminders);
}

}  // namespace TembraCore
