#include "TembraCore/tests/Support/FakeGoogleCalendar.h"

#include <httplib.h>
#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TembraCore::Testing {

namespace fake_google_calendar_detail {

using Event = FakeGoogleCalendar::Event;
using nlohmann::json;

struct Calendar {
    std::map<std::string, Event> events;             // by id
    std::map<std::string, std::uint64_t> changedAt;  // id to the change that last touched it
    std::uint64_t lastChange = 0;
    std::uint64_t generation = 0;  // bumped when the calendar's sync tokens expire
    json defaultReminders = json::array();
};

std::int64_t daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

std::int64_t utcMs(int year, int month, int day, int hour, int minute, int second) {
    return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60'000 +
           std::int64_t{second} * 1000;
}

bool readNumber(const std::string& text, std::size_t at, std::size_t width, int& value) {
    if (at + width > text.size())
        return false;
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + width, value);
    return error == std::errc() && end == begin + width;
}

// "yyyy-MM-dd" as its UTC midnight.
std::optional<std::int64_t> parseDateMs(const std::string& text) {
    int year = 0, month = 0, day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !readNumber(text, 0, 4, year) ||
        !readNumber(text, 5, 2, month) || !readNumber(text, 8, 2, day))
        return std::nullopt;
    return utcMs(year, month, day, 0, 0, 0);
}

// RFC 3339: "yyyy-MM-ddTHH:mm:ss", an optional fraction, then "Z" or "±hh:mm".
std::optional<std::int64_t> parseInstantMs(const std::string& text) {
    int hour = 0, minute = 0, second = 0;
    const auto date = parseDateMs(text.substr(0, 10));
    if (!date || text.size() < 20 || (text[10] != 'T' && text[10] != 't') ||
        !readNumber(text, 11, 2, hour) || text[13] != ':' || !readNumber(text, 14, 2, minute) ||
        text[16] != ':' || !readNumber(text, 17, 2, second))
        return std::nullopt;
    std::int64_t ms = *date + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
    std::size_t at = 19;
    if (text[at] == '.') {
        int scale = 100;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            ms += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    if (at == text.size() - 1 && (text[at] == 'Z' || text[at] == 'z'))
        return ms;
    int offsetHours = 0, offsetMinutes = 0;
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') ||
        !readNumber(text, at + 1, 2, offsetHours) || text[at + 3] != ':' ||
        !readNumber(text, at + 4, 2, offsetMinutes))
        return std::nullopt;
    const std::int64_t offsetMs = (offsetHours * 60 + offsetMinutes) * std::int64_t{60'000};
    return text[at] == '+' ? ms - offsetMs : ms + offsetMs;
}

// The instant of a resource's "start" or "end" member, with whether it is a date.
std::optional<std::pair<std::int64_t, bool>> memberInstant(const json& resource, const char* name) {
    const auto member = resource.find(name);
    if (member == resource.end() || !member->is_object())
        return std::nullopt;
    if (member->contains("dateTime") && (*member)["dateTime"].is_string()) {
        const auto ms = parseInstantMs((*member)["dateTime"].get<std::string>());
        if (ms)
            return std::make_pair(*ms, false);
    }
    if (member->contains("date") && (*member)["date"].is_string()) {
        const auto ms = parseDateMs((*member)["date"].get<std::string>());
        if (ms)
            return std::make_pair(*ms, true);
    }
    return std::nullopt;
}

// An event as served from its resource: where its start and end place it.
Event servedEvent(json resource) {
    const auto start = memberInstant(resource, "start");
    const auto end = memberInstant(resource, "end");
    Event event;
    event.id = resource["id"].get<std::string>();
    event.startMs = start ? start->first : 0;
    event.endMs = end ? end->first : event.startMs;
    event.isAllDay = start && start->second;
    event.isCancelled = resource.value("status", "") == "cancelled";
    event.resource = std::move(resource);
    return event;
}

std::string formatted(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// UTC basic format, as Google's instance ids carry it.
std::string basicUTCText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return formatted("%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// One start or end as Google writes it, and where it falls.
struct PlacedTime {
    json member;
    std::int64_t ms = 0;
    std::string idSuffix;  // the instance id's part for an original start
};

PlacedTime placed(icaltimetype time, const std::string& tzid) {
    PlacedTime result;
    if (time.is_date) {
        result.ms = utcMs(time.year, time.month, time.day, 0, 0, 0);
        result.member = {{"date", formatted("%04d-%02d-%02d", time.year, time.month, time.day)}};
        result.idSuffix = formatted("%04d%02d%02d", time.year, time.month, time.day);
        return result;
    }
    auto* zone = const_cast<icaltimezone*>(icaltime_get_timezone(time));
    if (icaltime_is_utc(time) || zone == nullptr) {
        // Floating times are served as UTC: Google has no floating time.
        result.ms = utcMs(time.year, time.month, time.day, time.hour, time.minute, time.second);
        result.member = {
            {"dateTime", formatted("%04d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month,
                                   time.day, time.hour, time.minute, time.second)},
            {"timeZone", "UTC"}};
    } else {
        int isDaylight = 0;
        icaltimetype local = time;
        const int offset = icaltimezone_get_utc_offset(zone, &local, &isDaylight);
        const int magnitude = offset < 0 ? -offset : offset;
        result.ms = std::int64_t{icaltime_as_timet_with_zone(time, zone)} * 1000;
        result.member = {{"dateTime", formatted("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                                                time.year, time.month, time.day, time.hour,
                                                time.minute, time.second, offset < 0 ? '-' : '+',
                                                magnitude / 3600, magnitude % 3600 / 60)},
                         {"timeZone", tzid}};
    }
    result.idSuffix = basicUTCText(result.ms);
    return result;
}

std::string tzidOf(icalcomponent* event, icalproperty_kind kind, icaltimetype time) {
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    icalparameter* parameter =
        property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    if (parameter != nullptr && icalparameter_get_tzid(parameter) != nullptr)
        return icalparameter_get_tzid(parameter);
    auto* zone = const_cast<icaltimezone*>(icaltime_get_timezone(time));
    const char* location = zone ? icaltimezone_get_location(zone) : nullptr;
    return location ? location : "UTC";
}

std::string textOf(icalcomponent* event, icalproperty_kind kind) {
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    const char* text = property ? icalproperty_get_value_as_string(property) : nullptr;
    return text ? text : "";
}

std::string withoutMailto(std::string address) {
    if (address.size() > 7 && std::equal(address.begin(), address.begin() + 7, "mailto:",
                                         [](char a, char b) { return std::tolower(a) == b; }))
        address.erase(0, 7);
    return address;
}

std::string responseStatus(icalproperty* attendee) {
    icalparameter* parameter = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    switch (parameter ? icalparameter_get_partstat(parameter) : ICAL_PARTSTAT_NONE) {
        case ICAL_PARTSTAT_ACCEPTED:
            return "accepted";
        case ICAL_PARTSTAT_DECLINED:
            return "declined";
        case ICAL_PARTSTAT_TENTATIVE:
            return "tentative";
        default:
            return "needsAction";
    }
}

// The fields every occurrence of the VEVENT shares.
json commonResource(icalcomponent* event) {
    json resource = {{"kind", "calendar#event"}, {"status", "confirmed"}};
    const char* uid = icalcomponent_get_uid(event);
    if (uid != nullptr)
        resource["iCalUID"] = uid;
    const std::pair<icalproperty_kind, const char*> texts[] = {
        {ICAL_SUMMARY_PROPERTY, "summary"},
        {ICAL_DESCRIPTION_PROPERTY, "description"},
        {ICAL_LOCATION_PROPERTY, "location"}};
    for (const auto& [kind, name] : texts) {
        icalproperty* property = icalcomponent_get_first_property(event, kind);
        const char* text =
            property ? icalvalue_get_text(icalproperty_get_value(property)) : nullptr;
        if (text != nullptr)
            resource[name] = text;
    }
    const std::string organizer = withoutMailto(textOf(event, ICAL_ORGANIZER_PROPERTY));
    if (!organizer.empty())
        resource["organizer"] = {{"email", organizer}};
    json attendees = json::array();
    for (icalproperty* attendee = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY);
         attendee != nullptr;
         attendee = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        json entry = {{"email", withoutMailto(icalproperty_get_value_as_string(attendee))},
                      {"responseStatus", responseStatus(attendee)}};
        icalparameter* name = icalproperty_get_first_parameter(attendee, ICAL_CN_PARAMETER);
        if (name != nullptr && icalparameter_get_cn(name) != nullptr)
            entry["displayName"] = icalparameter_get_cn(name);
        attendees.push_back(std::move(entry));
    }
    if (!attendees.empty())
        resource["attendees"] = std::move(attendees);
    resource["reminders"] = {{"useDefault", true}};
    return resource;
}

// Lower-case letters and digits of the UID, as an event id.
std::string eventIDFor(const char* uid, std::size_t index) {
    std::string id;
    for (const char* c = uid ? uid : ""; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return id.empty() ? "event" + std::to_string(index) : id;
}

Event occurrence(const json& common, const std::string& id, icaltimetype start, icaltimetype end,
                 const std::string& startZone, const std::string& endZone) {
    const PlacedTime from = placed(start, startZone);
    const PlacedTime to = placed(end, endZone);
    Event event;
    event.id = id;
    event.startMs = from.ms;
    event.endMs = to.ms;
    event.isAllDay = start.is_date;
    event.resource = common;
    event.resource["id"] = id;
    event.resource["start"] = from.member;
    event.resource["end"] = to.member;
    return event;
}

bool overlaps(const Event& event, std::int64_t fromMs, std::int64_t toMs) {
    const std::int64_t end = std::max(event.endMs, event.startMs + 1);
    return event.startMs < toMs && end > fromMs;
}

// The occurrences of every VEVENT of the calendar file that overlap [fromMs, toMs).
std::vector<Event> expand(icalcomponent* calendar, std::int64_t fromMs, std::int64_t toMs) {
    std::vector<icalcomponent*> masters;
    std::map<std::string, std::vector<icalcomponent*>> overrides;  // by UID
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         event != nullptr;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const char* uid = icalcomponent_get_uid(event);
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr && uid)
            overrides[uid].push_back(event);
        else
            masters.push_back(event);
    }

    std::vector<Event> served;
    std::set<std::string> usedIDs;
    for (std::size_t index = 0; index < masters.size(); ++index) {
        icalcomponent* master = masters[index];
        const char* uid = icalcomponent_get_uid(master);
        std::string baseID = eventIDFor(uid, index);
        if (!usedIDs.insert(baseID).second)
            baseID += "x" + std::to_string(index);
        const json common = commonResource(master);
        const icaltimetype start = icalcomponent_get_dtstart(master);
        if (icaltime_is_null_time(start))
            continue;
        const icaltimetype end = icalcomponent_get_dtend(master);
        const std::string startZone = tzidOf(master, ICAL_DTSTART_PROPERTY, start);
        const std::string endZone =
            icaltime_is_null_time(end) ? startZone : tzidOf(master, ICAL_DTEND_PROPERTY, end);
        const icaltimetype safeEnd = icaltime_is_null_time(end) ? start : end;

        icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
        if (rule == nullptr) {
            Event single = occurrence(common, baseID, start, safeEnd, startZone, endZone);
            if (overlaps(single, fromMs, toMs))
                served.push_back(std::move(single));
            continue;
        }

        std::set<std::int64_t> excluded;  // original starts, ms
        for (icalproperty* exdate = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY);
             exdate != nullptr;
             exdate = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
            excluded.insert(
                placed(icalproperty_get_datetime_with_component(exdate, master), startZone).ms);
        std::map<std::int64_t, icalcomponent*> moved;  // original start to its override
        if (uid != nullptr)
            for (icalcomponent* instance : overrides[uid])
                moved[placed(icalproperty_get_datetime_with_component(
                                 icalcomponent_get_first_property(instance,
                                                                  ICAL_RECURRENCEID_PROPERTY),
                                 instance),
                             startZone)
                          .ms] = instance;

        const icaldurationtype length = icaltime_subtract(safeEnd, start);
        icalrecur_iterator* iterator = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        for (icaltimetype next = iterator ? icalrecur_iterator_next(iterator)
                                          : icaltime_null_time();
             !icaltime_is_null_time(next); next = icalrecur_iterator_next(iterator)) {
            const PlacedTime original = placed(next, startZone);
            if (original.ms >= toMs)
                break;
            if (excluded.contains(original.ms))
                continue;
            const std::string instanceID = baseID + "_" + original.idSuffix;
            const auto override = moved.find(original.ms);
            Event instance;
            if (override == moved.end()) {
                instance = occurrence(common, instanceID, next, icaltime_add(next, length),
                                      startZone, endZone);
            } else {
                icalcomponent* source = override->second;
                const icaltimetype movedStart = icalcomponent_get_dtstart(source);
                const icaltimetype movedEnd = icalcomponent_get_dtend(source);
                instance = occurrence(commonResource(source), instanceID, movedStart,
                                      icaltime_is_null_time(movedEnd) ? movedStart : movedEnd,
                                      tzidOf(source, ICAL_DTSTART_PROPERTY, movedStart),
                                      tzidOf(source, ICAL_DTEND_PROPERTY, movedEnd));
            }
            instance.resource["recurringEventId"] = baseID;
            instance.resource["originalStartTime"] = original.member;
            if (overlaps(instance, fromMs, toMs))
                served.push_back(std::move(instance));
        }
        if (iterator != nullptr)
            icalrecur_iterator_free(iterator);
    }
    return served;
}

json cancelledResource(const Event& event) {
    return {{"kind", "calendar#event"}, {"id", event.id}, {"status", "cancelled"}};
}

std::string tokenText(const Calendar& calendar) {
    return "g" + std::to_string(calendar.generation) + "s" + std::to_string(calendar.lastChange);
}

// The change a token was handed out at; nothing for an unknown or expired token.
std::optional<std::uint64_t> tokenChange(const Calendar& calendar, const std::string& token) {
    const std::string prefix = "g" + std::to_string(calendar.generation) + "s";
    if (token.rfind(prefix, 0) != 0)
        return std::nullopt;
    std::uint64_t change = 0;
    const char* begin = token.data() + prefix.size();
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(begin, end, change);
    if (error != std::errc() || stop != end || begin == end || change > calendar.lastChange)
        return std::nullopt;
    return change;
}

std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            int byte = 0;
            const char* digits = text.data() + at + 1;
            const auto [stop, error] = std::from_chars(digits, digits + 2, byte, 16);
            if (error == std::errc() && stop == digits + 2) {
                decoded.push_back(static_cast<char>(byte));
                at += 2;
                continue;
            }
        }
        decoded.push_back(text[at]);
    }
    return decoded;
}

}  // namespace fake_google_calendar_detail

struct FakeGoogleCalendar::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, fake_google_calendar_detail::Calendar> calendars;
    std::deque<Script> scripts;
    std::vector<RecordedRequest> requests;
    std::set<std::string> acceptedTokens;
    std::vector<std::string> revokedTokens;
    std::vector<GuestMail> guestMails;
    std::uint64_t insertedEvents = 0;
    std::size_t pageSize = 250;

    void record(const httplib::Request& request) {
        RecordedRequest recorded{
            request.method, request.target, {}, request.body, request.has_header("Content-Length")};
        for (const auto& header : request.headers)
            recorded.headers[header.first] = header.second;
        requests.push_back(std::move(recorded));
    }

    void change(fake_google_calendar_detail::Calendar& calendar, Event event) {
        ++calendar.lastChange;
        event.resource["etag"] = "\"" + std::to_string(calendar.lastChange) + "\"";
        calendar.changedAt[event.id] = calendar.lastChange;
        calendar.events[event.id] = std::move(event);
    }

    void answer(const httplib::Request& request, httplib::Response& response);
    void insertEvent(const httplib::Request& request, const std::string& calendarID,
                     httplib::Response& response);
    void answerEvent(const httplib::Request& request, const std::string& calendarID,
                     const std::string& eventID, httplib::Response& response);
    // Mails every guest of the resource when the request asks Google to.
    void mailGuests(const httplib::Request& request, const std::string& kind,
                    const std::string& eventID, const nlohmann::json& resource);
    void listEvents(const httplib::Request& request, const std::string& calendarID,
                    httplib::Response& response);
};

namespace fake_google_calendar_detail {

void reply(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, "application/json");
}

}  // namespace fake_google_calendar_detail

void FakeGoogleCalendar::State::answer(const httplib::Request& request,
                                       httplib::Response& response) {
    using namespace fake_google_calendar_detail;
    std::lock_guard lock(mutex);
    record(request);
    if (!scripts.empty()) {
        const Script script = std::move(scripts.front());
        scripts.pop_front();
        response.status = script.status;
        for (const auto& header : script.headers)
            response.set_header(header.first, header.second);
        response.set_content(script.body, script.contentType.c_str());
        return;
    }
    // The OAuth revocation endpoint takes the token as a form field, without a bearer.
    if (request.method == "POST" && request.target == "/revoke") {
        revokedTokens.push_back(request.get_param_value("token"));
        return reply(response, 200, "{}");
    }
    const std::string authorization = request.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    const bool hasBearer =
        authorization.size() > bearer.size() && authorization.rfind(bearer, 0) == 0;
    if (!hasBearer ||
        (!acceptedTokens.empty() && !acceptedTokens.contains(authorization.substr(bearer.size()))))
        return reply(response, 401, errorBody(401, "authError", "UNAUTHENTICATED"));

    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string eventsPrefix = "/calendar/v3/calendars/";
    const std::string listPrefix = "/calendar/v3/users/me/calendarList/";
    const std::string eventsSuffix = "/events";
    if (request.has_param("sendUpdates") &&
        !std::set<std::string>{"all", "externalOnly", "none"}.contains(
            request.get_param_value("sendUpdates")))
        return reply(response, 400, errorBody(400, "invalidParameter", "INVALID_ARGUMENT"));
    if (path.rfind(eventsPrefix, 0) == 0) {
        const std::string rest = path.substr(eventsPrefix.size());
        const auto slash = rest.find('/');
        const std::string calendarID =
            slash == std::string::npos ? "" : percentDecoded(rest.substr(0, slash));
        const std::string tail = slash == std::string::npos ? "" : rest.substr(slash);
        const std::string eventsItem = "/events/";
        if (tail == eventsSuffix && request.method == "POST")
            return insertEvent(request, calendarID, response);
        if (tail.rfind(eventsItem, 0) == 0 && tail.size() > eventsItem.size() &&
            tail.find('/', eventsItem.size()) == std::string::npos)
            return answerEvent(request, calendarID, percentDecoded(tail.substr(eventsItem.size())),
                               response);
    }
    if (path.rfind(eventsPrefix, 0) == 0 &&
        path.size() > eventsPrefix.size() + eventsSuffix.size() &&
        path.compare(path.size() - eventsSuffix.size(), eventsSuffix.size(), eventsSuffix) == 0) {
        const std::string encoded = path.substr(
            eventsPrefix.size(), path.size() - eventsPrefix.size() - eventsSuffix.size());
        if (encoded.find('/') == std::string::npos)
            return listEvents(request, percentDecoded(encoded), response);
    }
    if (path.rfind(listPrefix, 0) == 0 && path.find('/', listPrefix.size()) == std::string::npos) {
        const std::string calendarID = percentDecoded(path.substr(listPrefix.size()));
        const auto calendar = calendars.find(calendarID);
        if (calendar == calendars.end())
            return reply(response, 404, errorBody(404, "notFound", "NOT_FOUND"));
        const nlohmann::json entry = {{"kind", "calendar#calendarListEntry"},
                                      {"id", calendarID},
                                      {"defaultReminders", calendar->second.defaultReminders}};
        return reply(response, 200, entry.dump());
    }
    reply(response, 404, errorBody(404, "notFound", "NOT_FOUND"));
}

void FakeGoogleCalendar::State::mailGuests(const httplib::Request& request, const std::string& kind,
                                           const std::string& eventID,
                                           const nlohmann::json& resource) {
    if (!request.has_param("sendUpdates") || request.get_param_value("sendUpdates") != "all")
        return;
    const auto attendees = resource.find("attendees");
    if (attendees == resource.end() || !attendees->is_array())
        return;
    for (const auto& attendee : *attendees)
        if (attendee.is_object() && attendee.contains("email") && attendee["email"].is_string())
            guestMails.push_back({kind, eventID, attendee["email"].get<std::string>()});
}

void FakeGoogleCalendar::State::insertEvent(const httplib::Request& request,
                                            const std::string& calendarID,
                                            httplib::Response& response) {
    using namespace fake_google_calendar_detail;
    json resource = json::parse(request.body, nullptr, false);
    if (!resource.is_object())
        return reply(response, 400, errorBody(400, "parseError", "INVALID_ARGUMENT"));
    if (!memberInstant(resource, "start") || !memberInstant(resource, "end"))
        return reply(response, 400, errorBody(400, "required", "INVALID_ARGUMENT"));
    const std::string id = "inserted" + std::to_string(++insertedEvents);
    resource["id"] = id;
    resource["kind"] = "calendar#event";
    resource["status"] = "confirmed";
    resource["iCalUID"] = id + "@google.com";
    Calendar& calendar = calendars[calendarID];
    change(calendar, servedEvent(std::move(resource)));
    const json& stored = calendar.events.at(id).resource;
    mailGuests(request, "invitation", id, stored);
    reply(response, 200, stored.dump());
}

void FakeGoogleCalendar::State::answerEvent(const httplib::Request& request,
                                            const std::string& calendarID,
                                            const std::string& eventID,
                                            httplib::Response& response) {
    using namespace fake_google_calendar_detail;
    const auto calendar = calendars.find(calendarID);
    if (calendar == calendars.end() || !calendar->second.events.contains(eventID))
        return reply(response, 404, errorBody(404, "notFound", "NOT_FOUND"));
    Event& event = calendar->second.events.at(eventID);
    if (request.method == "GET")
        return reply(response, 200, event.resource.dump());
    if (request.method == "DELETE") {
        if (event.isCancelled)
            return reply(response, 410, errorBody(410, "deleted", "GONE"));
        mailGuests(request, "cancellation", eventID, event.resource);
        Event cancelled = event;
        cancelled.isCancelled = true;
        cancelled.resource = cancelledResource(cancelled);
        change(calendar->second, std::move(cancelled));
        response.status = 204;
        return;
    }
    if (request.method != "PATCH")
        return reply(response, 405, errorBody(405, "methodNotAllowed", "INVALID_ARGUMENT"));
    const json patch = json::parse(request.body, nullptr, false);
    if (!patch.is_object())
        return reply(response, 400, errorBody(400, "parseError", "INVALID_ARGUMENT"));
    json resource = event.resource;
    // Google's patch semantics: members merge, nested objects too, and null clears a member.
    resource.merge_patch(patch);
    resource["id"] = eventID;
    if (!memberInstant(resource, "start") || !memberInstant(resource, "end"))
        return reply(response, 400, errorBody(400, "required", "INVALID_ARGUMENT"));
    change(calendar->second, servedEvent(std::move(resource)));
    const json& stored = calendar->second.events.at(eventID).resource;
    mailGuests(request, "update", eventID, stored);
    reply(response, 200, stored.dump());
}

void FakeGoogleCalendar::State::listEvents(const httplib::Request& request,
                                           const std::string& calendarID,
                                           httplib::Response& response) {
    using namespace fake_google_calendar_detail;
    const auto found = calendars.find(calendarID);
    if (found == calendars.end())
        return reply(response, 404, errorBody(404, "notFound", "NOT_FOUND"));
    const Calendar& calendar = found->second;
    const auto parameter = [&](const char* name) -> std::optional<std::string> {
        if (!request.has_param(name))
            return std::nullopt;
        return request.get_param_value(name);
    };
    const auto syncToken = parameter("syncToken");
    const auto timeMin = parameter("timeMin");
    const auto timeMax = parameter("timeMax");
    const bool showDeleted = parameter("showDeleted") == "true";

    std::vector<const Event*> listed;
    if (syncToken) {
        if (timeMin || timeMax)
            return reply(response, 400, errorBody(400, "invalid", "INVALID_ARGUMENT"));
        const auto since = tokenChange(calendar, *syncToken);
        if (!since)
            return reply(response, 410, errorBody(410, "fullSyncRequired", "GONE"));
        std::vector<std::pair<std::uint64_t, const Event*>> changed;
        for (const auto& [id, change] : calendar.changedAt)
            if (change > *since)
                changed.emplace_back(change, &calendar.events.at(id));
        std::sort(changed.begin(), changed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : changed)
            listed.push_back(entry.second);
    } else {
        std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();
        std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
        if (timeMin) {
            const auto ms = parseInstantMs(*timeMin);
            if (!ms)
                return reply(response, 400, errorBody(400, "invalid", "INVALID_ARGUMENT"));
            fromMs = *ms;
        }
        if (timeMax) {
            const auto ms = parseInstantMs(*timeMax);
            if (!ms)
                return reply(response, 400, errorBody(400, "invalid", "INVALID_ARGUMENT"));
            toMs = *ms;
        }
        for (const auto& [id, event] : calendar.events)
            if (overlaps(event, fromMs, toMs))
                listed.push_back(&event);
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Event* a, const Event* b) { return a->startMs < b->startMs; });
    }
    if (!showDeleted)
        std::erase_if(listed, [](const Event* event) { return event->isCancelled; });

    std::size_t perPage = pageSize;
    if (const auto maxResults = parameter("maxResults")) {
        std::size_t asked = 0;
        const auto [stop, error] =
            std::from_chars(maxResults->data(), maxResults->data() + maxResults->size(), asked);
        if (error != std::errc() || stop != maxResults->data() + maxResults->size() || asked == 0)
            return reply(response, 400, errorBody(400, "invalid", "INVALID_ARGUMENT"));
        perPage = std::min(perPage, asked);
    }
    std::size_t offset = 0;
    if (const auto pageToken = parameter("pageToken")) {
        const auto [stop, error] =
            std::from_chars(pageToken->data() + std::min<std::size_t>(pageToken->size(), 4),
                            pageToken->data() + pageToken->size(), offset);
        if (pageToken->rfind("page", 0) != 0 || error != std::errc() ||
            stop != pageToken->data() + pageToken->size() || offset > listed.size())
            return reply(response, 400, errorBody(400, "invalid", "INVALID_ARGUMENT"));
    }
    nlohmann::json items = nlohmann::json::array();
    const std::size_t last = std::min(listed.size(), offset + perPage);
    for (std::size_t at = offset; at < last; ++at)
        items.push_back(listed[at]->resource);
    nlohmann::json body = {
        {"kind", "calendar#events"}, {"summary", calendarID}, {"items", std::move(items)}};
    if (last < listed.size())
        body["nextPageToken"] = "page" + std::to_string(last);
    else
        body["nextSyncToken"] = tokenText(calendar);
    reply(response, 200, body.dump());
}

FakeGoogleCalendar::FakeGoogleCalendar() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->answer(request, response);
    };
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    state->server.Patch(".*", handler);
    state->server.Delete(".*", handler);
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGoogleCalendar::~FakeGoogleCalendar() {
    state_->server.stop();
    state_->thread.join();
}

std::string FakeGoogleCalendar::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

std::size_t FakeGoogleCalendar::loadICalendar(const std::string& calendarID,
                                              const std::string& path, std::int64_t fromMs,
                                              std::int64_t toMs) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file)
        throw std::runtime_error("cannot read " + path);
    icalcomponent* calendar = icalparser_parse_string(text.str().c_str());
    if (calendar == nullptr)
        throw std::runtime_error("not iCalendar: " + path);
    std::vector<Event> events = fake_google_calendar_detail::expand(calendar, fromMs, toMs);
    icalcomponent_free(calendar);
    std::lock_guard lock(state_->mutex);
    auto& target = state_->calendars[calendarID];
    for (Event& event : events)
        state_->change(target, std::move(event));
    return events.size();
}

void FakeGoogleCalendar::putEvent(const std::string& calendarID, nlohmann::json resource) {
    using namespace fake_google_calendar_detail;
    if (!resource.contains("id") || !resource["id"].is_string())
        throw std::invalid_argument("an event resource needs a text id");
    Event event = servedEvent(std::move(resource));
    std::lock_guard lock(state_->mutex);
    state_->change(state_->calendars[calendarID], std::move(event));
}

bool FakeGoogleCalendar::changeEvent(const std::string& calendarID, const std::string& eventID,
                                     const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json resource;
    {
        std::lock_guard lock(state_->mutex);
        const auto calendar = state_->calendars.find(calendarID);
        if (calendar == state_->calendars.end() || !calendar->second.events.contains(eventID))
            return false;
        resource = calendar->second.events.at(eventID).resource;
    }
    edit(resource);
    resource["id"] = eventID;
    putEvent(calendarID, std::move(resource));
    return true;
}

bool FakeGoogleCalendar::cancelEvent(const std::string& calendarID, const std::string& eventID) {
    std::lock_guard lock(state_->mutex);
    const auto calendar = state_->calendars.find(calendarID);
    if (calendar == state_->calendars.end() || !calendar->second.events.contains(eventID))
        return false;
    Event event = calendar->second.events.at(eventID);
    event.isCancelled = true;
    event.resource = fake_google_calendar_detail::cancelledResource(event);
    state_->change(calendar->second, std::move(event));
    return true;
}

void FakeGoogleCalendar::expireSyncTokens(const std::string& calendarID) {
    std::lock_guard lock(state_->mutex);
    ++state_->calendars[calendarID].generation;
}

void FakeGoogleCalendar::setDefaultReminders(const std::string& calendarID,
                                             nlohmann::json reminders) {
    std::lock_guard lock(state_->mutex);
    state_->calendars[calendarID].defaultReminders = std::move(reminders);
}

void FakeGoogleCalendar::setPageSize(std::size_t events) {
    std::lock_guard lock(state_->mutex);
    state_->pageSize = std::max<std::size_t>(events, 1);
}

void FakeGoogleCalendar::acceptAccessTokens(std::set<std::string> tokens) {
    std::lock_guard lock(state_->mutex);
    state_->acceptedTokens = std::move(tokens);
}

void FakeGoogleCalendar::script(Script reply) {
    std::lock_guard lock(state_->mutex);
    state_->scripts.push_back(std::move(reply));
}

std::vector<FakeGoogleCalendar::Event> FakeGoogleCalendar::events(
    const std::string& calendarID) const {
    std::vector<Event> events;
    {
        std::lock_guard lock(state_->mutex);
        const auto calendar = state_->calendars.find(calendarID);
        if (calendar != state_->calendars.end())
            for (const auto& entry : calendar->second.events)
                events.push_back(entry.second);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.startMs < b.startMs; });
    return events;
}

std::vector<RecordedRequest> FakeGoogleCalendar::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<FakeGoogleCalendar::GuestMail> FakeGoogleCalendar::guestMails() const {
    std::lock_guard lock(state_->mutex);
    return state_->guestMails;
}

std::vector<std::string> FakeGoogleCalendar::revokedTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->revokedTokens;
}

void FakeGoogleCalendar::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

std::map<std::string, std::string> FakeGoogleCalendar::queryItems(const RecordedRequest& request) {
    std::map<std::string, std::string> items;
    const auto question = request.target.find('?');
    if (question == std::string::npos)
        return items;
    std::stringstream query(request.target.substr(question + 1));
    std::string item;
    while (std::getline(query, item, '&')) {
        const auto equals = item.find('=');
        const std::string name = item.substr(0, equals);
        items[fake_google_calendar_detail::percentDecoded(name)] =
            equals == std::string::npos
                ? ""
                : fake_google_calendar_detail::percentDecoded(item.substr(equals + 1));
    }
    return items;
}

std::string FakeGoogleCalendar::errorBody(int code, const std::string& reason,
                                          const std::string& status) {
    const nlohmann::json body = {
        {"error",
         {{"code", code},
          {"message", reason},
          {"errors", {{{"domain", "global"}, {"reason", reason}, {"message", reason}}}},
          {"status", status}}}};
    return body.dump();
}

}  // namespace TembraCore::Testing
