#include "TembraCore/Calendar/GoogleCalendarWire.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/InternetDateTime.h"

namespace TembraCore::GoogleCalendarWire {

namespace google_calendar_wire_detail {

using nlohmann::json;

const json* member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool boolean(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<std::int64_t> integer(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value->get<std::int64_t>();
}

// The member as a list of objects; absent when it is missing, not a list, or holds anything else.
const json* objectList(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array())
        return nullptr;
    for (const auto& element : *value)
        if (!element.is_object())
            return nullptr;
    return value;
}

std::vector<std::string> textList(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array())
        return {};
    std::vector<std::string> texts;
    for (const auto& element : *value) {
        if (!element.is_string())
            return {};
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::vector<RemoteReminder> reminderList(const json& object, const char* key) {
    const json* list = objectList(object, key);
    if (!list)
        return {};
    std::vector<RemoteReminder> reminders;
    for (const auto& entry : *list)
        reminders.push_back({text(entry, "method"), integer(entry, "minutes")});
    return reminders;
}

std::optional<json> parsedObject(std::string_view body) {
    auto value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

}  // namespace google_calendar_wire_detail

std::optional<EventTime> readEventTime(const nlohmann::json* member) {
    using namespace google_calendar_wire_detail;
    if (!member || !member->is_object())
        return std::nullopt;
    if (const auto dateTime = text(*member, "dateTime"))
        if (const auto instant = InternetDateTime::parseMs(*dateTime))
            return EventTime{*instant, false};
    if (const auto date = text(*member, "date"))
        if (const auto midnight = InternetDateTime::parseDateMs(*date))
            return EventTime{*midnight, true};
    return std::nullopt;
}

std::optional<std::string> readConferenceLink(const nlohmann::json& event) {
    using namespace google_calendar_wire_detail;
    if (const json* conference = member(event, "conferenceData");
        conference && conference->is_object()) {
        if (const json* entries = objectList(*conference, "entryPoints")) {
            for (const auto& entry : *entries) {
                if (text(entry, "entryPointType") == "video") {
                    if (auto uri = text(entry, "uri"))
                        return uri;
                    break;
                }
            }
            for (const auto& entry : *entries)
                if (auto uri = text(entry, "uri"))
                    return uri;
        }
    }
    return text(event, "hangoutLink");
}

RemoteAttendee readAttendee(const nlohmann::json& object) {
    using namespace google_calendar_wire_detail;
    RemoteAttendee attendee;
    attendee.email = text(object, "email");
    attendee.displayName = text(object, "displayName");
    attendee.responseStatus = text(object, "responseStatus");
    attendee.comment = text(object, "comment");
    attendee.isOrganizer = boolean(object, "organizer");
    attendee.isSelf = boolean(object, "self");
    attendee.isOptional = boolean(object, "optional");
    attendee.isResource = boolean(object, "resource");
    attendee.additionalGuests = integer(object, "additionalGuests");
    return attendee;
}

std::optional<RemoteCalendarEvent> readEvent(const nlohmann::json& item) {
    using namespace google_calendar_wire_detail;
    auto id = text(item, "id");
    if (!id)
        return std::nullopt;
    RemoteCalendarEvent event;
    event.googleEventId = std::move(*id);
    event.isCancelled = text(item, "status") == "cancelled";

    const json* start = member(item, "start");
    if (const auto startTime = readEventTime(start)) {
        event.startsAt = startTime->instantMs;
        event.isAllDay = startTime->isAllDay;
    }
    if (const auto endTime = readEventTime(member(item, "end")))
        event.endsAt = endTime->instantMs;
    if (start)
        event.timezone = text(*start, "timeZone");

    if (const json* organizer = member(item, "organizer"))
        event.organizerEmail = text(*organizer, "email");
    if (const json* attendees = objectList(item, "attendees"))
        for (const auto& attendee : *attendees)
            event.attendees.push_back(readAttendee(attendee));
    if (const json* reminders = member(item, "reminders"); reminders && reminders->is_object()) {
        event.reminders = reminderList(*reminders, "overrides");
        event.remindersUseDefault = boolean(*reminders, "useDefault");
    }

    event.icalUID = text(item, "iCalUID");
    event.title = text(item, "summary");
    event.location = text(item, "location");
    event.descriptionRaw = text(item, "description");
    event.htmlLink = text(item, "htmlLink");
    event.etag = text(item, "etag");
    event.conferenceJoinURL = readConferenceLink(item);
    event.recurrence = textList(item, "recurrence");
    return event;
}

std::optional<EventsPage> readEventsPage(std::string_view body) {
    using namespace google_calendar_wire_detail;
    const auto page = parsedObject(body);
    if (!page)
        return std::nullopt;
    EventsPage result;
    if (const json* items = objectList(*page, "items"))
        for (const auto& item : *items)
            if (auto event = readEvent(item))
                result.events.push_back(std::move(*event));
    result.nextPageToken = text(*page, "nextPageToken");
    result.nextSyncToken = text(*page, "nextSyncToken");
    return result;
}

std::optional<std::vector<RemoteReminder>> readDefaultReminders(std::string_view body) {
    using namespace google_calendar_wire_detail;
    const auto entry = parsedObject(body);
    if (!entry)
        return std::nullopt;
    return reminderList(*entry, "defaultReminders");
}

}  // namespace TembraCore::GoogleCalendarWire
