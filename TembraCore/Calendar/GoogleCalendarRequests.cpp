#include "TembraCore/Calendar/GoogleCalendarRequests.h"

#include <cstdio>
#include <vector>

#include "TembraCore/Calendar/InternetDateTime.h"

namespace TembraCore::GoogleCalendarRequests {

namespace google_calendar_requests_detail {

bool allowedInSegment(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
}

std::optional<URL> belowHost(const URL& apiHost, const std::string& path) {
    std::string base = apiHost.string();
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return URL::parse(base + path);
}

}  // namespace google_calendar_requests_detail

std::string encodedPathSegment(std::string_view text) {
    using namespace google_calendar_requests_detail;
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (allowedInSegment(byte)) {
            encoded.push_back(c);
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", byte);
        encoded += escape;
    }
    return encoded;
}

std::optional<URL> eventsListURL(const URL& apiHost, std::string_view calendarID,
                                 const EventsQuery& query) {
    using namespace google_calendar_requests_detail;
    const auto base =
        belowHost(apiHost, "/calendar/v3/calendars/" + encodedPathSegment(calendarID) + "/events");
    if (!base)
        return std::nullopt;
    std::vector<URL::QueryItem> items = {
        {"singleEvents", "true"}, {"maxResults", "250"}, {"showDeleted", "true"}};
    if (query.isSync && query.syncToken) {
        items.push_back({"syncToken", *query.syncToken});
    } else {
        const auto timeMin = InternetDateTime::formatWholeSeconds(query.fromMs);
        const auto timeMax = InternetDateTime::formatWholeSeconds(query.toMs);
        if (!timeMin || !timeMax)
            return std::nullopt;
        items.push_back({"timeMin", *timeMin});
        items.push_back({"timeMax", *timeMax});
    }
    if (query.pageToken)
        items.push_back({"pageToken", *query.pageToken});
    return base->appendingQueryItems(items);
}

std::optional<URL> calendarListEntryURL(const URL& apiHost, std::string_view calendarID) {
    using namespace google_calendar_requests_detail;
    return belowHost(apiHost,
                     "/calendar/v3/users/me/calendarList/" + encodedPathSegment(calendarID));
}

}  // namespace TembraCore::GoogleCalendarRequests
