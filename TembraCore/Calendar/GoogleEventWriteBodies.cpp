#include "TembraCore/Calendar/GoogleEventWriteBodies.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "TembraCore/Calendar/CalendarEventDay.h"
#include "TembraCore/Calendar/GoogleCalendarWire.h"
#include "TembraCore/Calendar/InternetDateTime.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore::GoogleEventWriteBodies {

namespace google_event_write_bodies_detail {

using nlohmann::json;

std::string dateTimeText(std::int64_t ms) {
    // Only instants outside the years 0000-9999 have no text; Google takes none of those either.
    return InternetDateTime::formatWholeSeconds(ms).value_or("");
}

json dateObject(const std::string& day) {
    return {{"date", day}};
}

json dateTimeObject(std::int64_t ms, const std::string& timeZoneIdentifier) {
    return {{"dateTime", dateTimeText(ms)}, {"timeZone", timeZoneIdentifier}};
}

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::string trimmed = trimmedWhiteSpace(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// The members a patch of one event and of a series share; start and end are the caller's.
json patchMembers(const CalendarEventDraft& draft) {
    json body = json::object();
    body["summary"] = draft.title;
    body["location"] = trimmedNonEmpty(draft.location).value_or("");
    body["description"] = trimmedNonEmpty(draft.notes).value_or("");
    if (auto reminders = remindersObject(draft.reminders))
        body["reminders"] = std::move(*reminders);
    if (draft.attendees.isEdited) {
        std::vector<json> entries = attendeeEntries(draft.attendees.attendees);
        // An edited list whose every address is blank is a slip, not a wish to remove everyone.
        if (draft.attendees.attendees.empty() || !entries.empty())
            body["attendees"] = std::move(entries);
    }
    return body;
}

std::optional<json> parsed(std::string_view text) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}  // namespace google_event_write_bodies_detail

std::optional<nlohmann::json> attendeeEntry(const AttendeeDraft& attendee) {
    std::string email = trimmedWhiteSpace(attendee.email);
    if (email.empty())
        return std::nullopt;
    nlohmann::json entry = {{"email", std::move(email)}};
    if (attendee.displayName)
        entry["displayName"] = *attendee.displayName;
    if (attendee.responseStatus)
        entry["responseStatus"] = *attendee.responseStatus;
    if (attendee.isOptional)
        entry["optional"] = true;
    if (attendee.comment)
        entry["comment"] = *attendee.comment;
    if (attendee.additionalGuests)
        entry["additionalGuests"] = *attendee.additionalGuests;
    if (attendee.isResource)
        entry["resource"] = true;
    return entry;
}

std::vector<nlohmann::json> attendeeEntries(const std::vector<AttendeeDraft>& attendees) {
    std::vector<nlohmann::json> entries;
    for (const AttendeeDraft& attendee : attendees)
        if (auto entry = attendeeEntry(attendee))
            entries.push_back(std::move(*entry));
    return entries;
}

std::optional<nlohmann::json> remindersObject(const ReminderDraft& reminders) {
    using nlohmann::json;
    switch (reminders.kind) {
        case ReminderDraft::Kind::unspecified:
            return std::nullopt;
        case ReminderDraft::Kind::useDefault:
            return json{{"useDefault", true}, {"overrides", json::array()}};
        case ReminderDraft::Kind::overrides:
            break;
    }
    json overrides = json::array();
    for (const std::int64_t minutes : ReminderDraft::sanitizedOverrides(reminders.minutes))
        overrides.push_back({{"method", "popup"}, {"minutes", minutes}});
    return json{{"useDefault", false}, {"overrides", std::move(overrides)}};
}

std::string dayString(std::int64_t ms, const GregorianCalendar& calendar) {
    const auto date = calendar.date(ms);
    if (!date)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
    return text;
}

StartEnd startEndObjects(const CalendarEventDraft& draft) {
    using namespace google_event_write_bodies_detail;
    if (!draft.isAllDay)
        return {dateTimeObject(draft.startsAtMs, draft.timeZoneIdentifier),
                dateTimeObject(draft.endsAtMs, draft.timeZoneIdentifier)};
    const GregorianCalendar zone = draft.timeZone();
    // The draft's end lies on the last day; Google's end date is the day after it.
    const std::int64_t exclusiveEnd =
        CalendarEventDay::nextDayStartMs(draft.endsAtMs, zone.timeZoneId());
    return {dateObject(dayString(draft.startsAtMs, zone)),
            dateObject(dayString(exclusiveEnd, zone))};
}

nlohmann::json withNulledOtherForm(nlohmann::json object, bool isAllDay) {
    if (isAllDay) {
        object["dateTime"] = nullptr;
        object["timeZone"] = nullptr;
    } else {
        object["date"] = nullptr;
    }
    return object;
}

std::string insertBody(const CalendarEventDraft& draft) {
    using namespace google_event_write_bodies_detail;
    StartEnd times = startEndObjects(draft);
    json body = json::object();
    body["summary"] = draft.title;
    body["start"] = std::move(times.start);
    body["end"] = std::move(times.end);
    if (draft.attendees.isEdited) {
        std::vector<json> entries = attendeeEntries(draft.attendees.attendees);
        if (!entries.empty())
            body["attendees"] = std::move(entries);
    }
    if (auto location = trimmedNonEmpty(draft.location))
        body["location"] = std::move(*location);
    if (auto notes = trimmedNonEmpty(draft.notes))
        body["description"] = std::move(*notes);
    if (auto reminders = remindersObject(draft.reminders))
        body["reminders"] = std::move(*reminders);
    return body.dump();
}

std::string patchBody(const CalendarEventDraft& draft) {
    using namespace google_event_write_bodies_detail;
    StartEnd times = startEndObjects(draft);
    json body = patchMembers(draft);
    body["start"] = withNulledOtherForm(std::move(times.start), draft.isAllDay);
    body["end"] = withNulledOtherForm(std::move(times.end), draft.isAllDay);
    return body.dump();
}

std::string seriesPatchBody(const CalendarEventDraft& draft, std::int64_t startMs,
                            std::int64_t endMs, bool isAllDay) {
    using namespace google_event_write_bodies_detail;
    const auto timeObject = [&](std::int64_t ms) {
        // The series' own all-day values are storage midnights, read in UTC; the end is already
        // Google's exclusive date.
        json object = isAllDay ? dateObject(dayString(ms, CalendarEventDay::storageCalendar()))
                               : dateTimeObject(ms, draft.timeZoneIdentifier);
        return withNulledOtherForm(std::move(object), isAllDay);
    };
    json body = patchMembers(draft);
    body["start"] = timeObject(startMs);
    body["end"] = timeObject(endMs);
    return body.dump();
}

std::string remindersPatchBody(const ReminderDraft& reminders) {
    const ReminderDraft chosen = reminders.kind == ReminderDraft::Kind::unspecified
                                     ? ReminderDraft::overridesOf({})
                                     : reminders;
    const nlohmann::json body = {{"reminders", *remindersObject(chosen)}};
    return body.dump();
}

std::optional<std::string> eventId(std::string_view insertResponse) {
    using namespace google_event_write_bodies_detail;
    const std::optional<json> reply = parsed(insertResponse);
    if (!reply || !reply->is_object())
        throw TembraError(TembraError::Auth::networkFailed);
    const auto id = reply->find("id");
    if (id == reply->end() || !id->is_string())
        return std::nullopt;
    return id->get<std::string>();
}

std::optional<std::string> recurringEventId(std::string_view eventBody) {
    using namespace google_event_write_bodies_detail;
    const std::optional<json> event = parsed(eventBody);
    if (!event || !event->is_object())
        return std::nullopt;
    const auto series = event->find("recurringEventId");
    if (series == event->end() || !series->is_string())
        return std::nullopt;
    return series->get<std::string>();
}

std::optional<SeriesTimes> seriesTimes(std::string_view eventBody) {
    using namespace google_event_write_bodies_detail;
    const std::optional<json> event = parsed(eventBody);
    if (!event || !event->is_object())
        return std::nullopt;
    const auto member = [&](const char* name) -> const json* {
        const auto found = event->find(name);
        return found != event->end() && found->is_object() ? &*found : nullptr;
    };
    const json* start = member("start");
    const json* end = member("end");
    if (start == nullptr || end == nullptr)
        return std::nullopt;
    const auto startTime = GoogleCalendarWire::readEventTime(start);
    const auto endTime = GoogleCalendarWire::readEventTime(end);
    if (!startTime || !endTime)
        return std::nullopt;
    return SeriesTimes{startTime->instantMs, endTime->instantMs, startTime->isAllDay};
}

}  // namespace TembraCore::GoogleEventWriteBodies
