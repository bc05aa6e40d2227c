#include "TembraCore/Calendar/GoogleCalendarWriter.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "TembraCore/Auth/ScopeSatisfaction.h"
#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Calendar/CalendarWriteFailureReason.h"
#include "TembraCore/Calendar/GoogleAPIErrorReason.h"
#include "TembraCore/Calendar/GoogleCalendarRequests.h"
#include "TembraCore/Calendar/GoogleRetryBackoff.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore {

namespace google_calendar_writer_detail {

using Auth = TembraError::Auth;
using Method = HTTPRequest::Method;

constexpr std::int64_t dayMs = 86'400'000;

[[noreturn]] void fail(Auth::Plain reason) {
    throw TembraError(Auth(reason));
}

// The case name, as the log lines spell the method.
std::string_view methodName(Method method) {
    switch (method) {
        case Method::get:
            return "get";
        case Method::post:
            return "post";
        case Method::put:
            return "put";
        case Method::patch:
            return "patch";
        case Method::delete_:
            return "delete";
    }
    return "get";
}

std::string delayText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

bool isSuccess(int status) {
    return status == 200 || status == 201 || status == 204;
}

// The series master's times moved by the occurrence's own change. All-day to all-day moves by
// whole days counted in the draft's zone, so a daylight-saving change in between does not tip the
// master onto another date; anything else moves by the plain difference.
GoogleEventWriteBodies::SeriesTimes shiftedSeriesTimes(
    const GoogleEventWriteBodies::SeriesTimes& series, const CalendarEventEdit& edit) {
    GoogleEventWriteBodies::SeriesTimes shifted = series;
    const CalendarEventDraft& draft = edit.draft;
    if (series.isAllDay && draft.isAllDay) {
        const std::string& zone = draft.timeZoneIdentifier;
        const int startDays =
            CalendarEventDay::dayCount(edit.originalStartsAtMs, draft.startsAtMs, zone);
        const int endDays = CalendarEventDay::dayCount(edit.originalEndsAtMs, draft.endsAtMs, zone);
        shifted.startMs += startDays * dayMs;
        shifted.endMs += endDays * dayMs;
    } else {
        shifted.startMs += draft.startsAtMs - edit.originalStartsAtMs;
        shifted.endMs += draft.endsAtMs - edit.originalEndsAtMs;
    }
    return shifted;
}

}  // namespace google_calendar_writer_detail

GoogleCalendarWriter::GoogleCalendarWriter(Configuration configuration)
    : configuration_(std::move(configuration)) {}

std::string GoogleCalendarWriter::eventsURL(std::string_view path,
                                            std::optional<AttendeeNotification> sendUpdates) const {
    using namespace google_calendar_writer_detail;
    // Ids are escaped as whole path segments, "/" included, so no id can reach another path.
    std::string base = configuration_.apiHost;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::optional<URL> url = URL::parse(
        base + "/calendar/v3/calendars/" +
        GoogleCalendarRequests::encodedPathSegment(configuration_.calendarID) + std::string(path));
    if (!url)
        fail(Auth::networkFailed);
    if (sendUpdates)
        url = url->appendingQueryItems({{"sendUpdates", std::string(rawValue(*sendUpdates))}});
    return url->string();
}

std::string GoogleCalendarWriter::eventPath(std::string_view eventId) const {
    return "/events/" + GoogleCalendarRequests::encodedPathSegment(eventId);
}

Async::Task<std::string> GoogleCalendarWriter::create(CalendarEventDraft draft) {
    using namespace google_calendar_writer_detail;
    std::string body = GoogleEventWriteBodies::insertBody(draft);
    std::optional<AttendeeNotification> notify;
    if (!draft.attendeeEmails().empty())
        notify = AttendeeNotification::all;
    std::string url = eventsURL("/events", notify);
    Async::Task<HTTPResponse> sending = send(Method::post, std::move(url), std::move(body));
    const HTTPResponse response = co_await std::move(sending);
    std::optional<std::string> eventId = GoogleEventWriteBodies::eventId(response.body);
    if (!eventId) {
        log_.warn("calendar write: insert returned no event id");
        fail(Auth::networkFailed);
    }
    log_.info("calendar write: created event");
    co_return std::move(*eventId);
}

Async::Task<void> GoogleCalendarWriter::update(CalendarEventEdit edit) {
    if (edit.scope == CalendarEditScope::allEvents) {
        Async::Task<std::optional<std::string>> lookingUp = recurringEventId(edit.eventId);
        std::optional<std::string> seriesId = co_await std::move(lookingUp);
        if (seriesId) {
            Async::Task<void> patching = patchSeries(std::move(*seriesId), std::move(edit));
            co_await std::move(patching);
            co_return;
        }
    }
    const AttendeeNotification notify = edit.notify;
    Async::Task<void> patching = patchEvent(std::move(edit.eventId), std::move(edit.draft), notify);
    co_await std::move(patching);
}

Async::Task<void> GoogleCalendarWriter::patchEvent(std::string eventId, CalendarEventDraft draft,
                                                   AttendeeNotification notify) {
    using namespace google_calendar_writer_detail;
    std::string url = eventsURL(eventPath(eventId), notify);
    std::string body = GoogleEventWriteBodies::patchBody(draft);
    Async::Task<HTTPResponse> sending = send(Method::patch, std::move(url), std::move(body));
    co_await std::move(sending);
    log_.info("calendar write: updated event");
}

Async::Task<void> GoogleCalendarWriter::patchSeries(std::string seriesId, CalendarEventEdit edit) {
    using namespace google_calendar_writer_detail;
    Async::Task<std::optional<GoogleEventWriteBodies::SeriesTimes>> reading = seriesTimes(seriesId);
    const std::optional<GoogleEventWriteBodies::SeriesTimes> series = co_await std::move(reading);
    if (!series)
        fail(Auth::networkFailed);
    const GoogleEventWriteBodies::SeriesTimes shifted = shiftedSeriesTimes(*series, edit);
    std::string body = GoogleEventWriteBodies::seriesPatchBody(edit.draft, shifted.startMs,
                                                               shifted.endMs, series->isAllDay);
    std::string url = eventsURL(eventPath(seriesId), edit.notify);
    Async::Task<HTTPResponse> sending = send(Method::patch, std::move(url), std::move(body));
    co_await std::move(sending);
    log_.info("calendar write: updated recurring series");
}

Async::Task<void> GoogleCalendarWriter::updateReminders(CalendarReminderEdit edit) {
    using namespace google_calendar_writer_detail;
    std::string url = eventsURL(eventPath(edit.eventId), AttendeeNotification::none);
    std::string body = GoogleEventWriteBodies::remindersPatchBody(edit.reminders);
    Async::Task<HTTPResponse> sending = send(Method::patch, std::move(url), std::move(body));
    co_await std::move(sending);
    log_.info("calendar write: updated event reminders");
}

Async::Task<void> GoogleCalendarWriter::deleteEvent(std::string eventId) {
    using namespace google_calendar_writer_detail;
    std::string url = eventsURL(eventPath(eventId), AttendeeNotification::all);
    Async::Task<HTTPResponse> sending = send(Method::delete_, std::move(url), std::nullopt);
    co_await std::move(sending);
    log_.info("calendar write: deleted event");
}

Async::Task<std::optional<std::string>> GoogleCalendarWriter::recurringEventId(
    std::string eventId) {
    using namespace google_calendar_writer_detail;
    std::string url = eventsURL(eventPath(eventId), std::nullopt);
    Async::Task<HTTPResponse> sending = send(Method::get, std::move(url), std::nullopt);
    const HTTPResponse response = co_await std::move(sending);
    co_return GoogleEventWriteBodies::recurringEventId(response.body);
}

Async::Task<std::optional<GoogleEventWriteBodies::SeriesTimes>> GoogleCalendarWriter::seriesTimes(
    std::string eventId) {
    using namespace google_calendar_writer_detail;
    std::string url = eventsURL(eventPath(eventId), std::nullopt);
    Async::Task<HTTPResponse> sending = send(Method::get, std::move(url), std::nullopt);
    const HTTPResponse response = co_await std::move(sending);
    co_return GoogleEventWriteBodies::seriesTimes(response.body);
}

Async::Task<HTTPResponse> GoogleCalendarWriter::send(HTTPRequest::Method method, std::string url,
                                                     std::optional<std::string> body) {
    using namespace google_calendar_writer_detail;
    int attempt = 0;
    while (true) {
        Async::Task<std::string> reading =
            configuration_.tokens->accessToken(configuration_.sourceSub);
        std::string token = co_await std::move(reading);
        Async::Task<HTTPResponse> sending = sendOnce(method, url, body, std::move(token), true);
        HTTPResponse response = co_await std::move(sending);

        const int status = static_cast<int>(response.status);
        if (isSuccess(status))
            co_return response;
        if ((status == 404 || status == 410) && method == Method::delete_)
            co_return response;
        bool isTransient = status == 429 || status == 503;
        if (status == 403) {
            if (GoogleAPIErrorReason::fromBody(response.body).kind !=
                GoogleAPIErrorReason::Kind::rateLimit)
                refusal(status, response.body);
            isTransient = true;
        }
        if (!isTransient) {
            log_.warn("calendar write failed [status=" + std::to_string(status) +
                      ", method=" + std::string(methodName(method)) + "]");
            fail(Auth::networkFailed);
        }

        const int next = attempt + 1;
        if (next >= configuration_.maxTransientAttempts) {
            log_.warn("calendar write gave up after " + std::to_string(next) +
                      " transient attempt(s) [" +
                      GoogleAPIErrorReason::detailText(status, response.body) + "]");
            if (status == 503)
                fail(Auth::networkFailed);
            throw TembraError(Auth(Auth::RateLimited{}));
        }
        const double delay = googleBackoffDelaySeconds(next, retryAfterSeconds(response.headers));
        log_.info("calendar write backing off " + delayText(delay) + "s [status=" +
                  std::to_string(status) + ", attempt=" + std::to_string(next) + "]");
        Async::Task<void> pause = configuration_.sleep(delay);
        co_await std::move(pause);
        attempt = next;
    }
}

Async::Task<HTTPResponse> GoogleCalendarWriter::sendOnce(HTTPRequest::Method method,
                                                         std::string url,
                                                         std::optional<std::string> body,
                                                         std::string token, bool allowRefresh) {
    using namespace google_calendar_writer_detail;
    HTTPRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token}};
    if (body)
        request.headers["Content-Type"] = "application/json";
    request.body = body;
    std::optional<HTTPResponse> response;
    try {
        Async::Task<HTTPResponse> sending = configuration_.http->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const Async::CancellationError&) {
        throw;
    } catch (...) {
        // The transport's error may name the address: it is not passed on.
    }
    if (!response)
        fail(Auth::networkFailed);
    if (response->status != 401)
        co_return std::move(*response);
    if (!allowRefresh) {
        log_.warn("calendar write auth expired (second 401 after refresh)");
        fail(Auth::tokenRefreshFailed);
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
        fail(Auth::tokenRefreshFailed);
    Async::Task<HTTPResponse> resending =
        sendOnce(method, std::move(url), std::move(body), std::move(*refreshed), false);
    co_return co_await std::move(resending);
}

void GoogleCalendarWriter::refusal(int status, const std::string& body) const {
    using namespace google_calendar_writer_detail;
    const GoogleAPIErrorReason reason = GoogleAPIErrorReason::fromBody(body);
    const std::string detail = GoogleAPIErrorReason::detailText(status, body);
    switch (reason.kind) {
        case GoogleAPIErrorReason::Kind::rateLimit:
        case GoogleAPIErrorReason::Kind::usageLimit:
            log_.warn("calendar write rejected: Google is limiting requests [" + detail + "]");
            throw TembraError(Auth(Auth::RateLimited{}));
        case GoogleAPIErrorReason::Kind::scope:
            log_.warn("calendar write rejected: insufficient scope [" + detail + "]");
            throw TembraError(
                Auth(Auth::InsufficientScope{{std::string(ScopeSatisfaction::rawValue(
                                                 ScopeSatisfaction::Scope::calendarEvents))},
                                             {}}));
        case GoogleAPIErrorReason::Kind::refused:
            break;
    }
    log_.warn("calendar write rejected [" + detail + "]");
    throw GoogleCalendarWriteRefused({reason.token, GoogleAPIErrorReason::Kind::refused});
}

}  // namespace TembraCore
