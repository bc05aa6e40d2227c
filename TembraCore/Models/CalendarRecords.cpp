#include "TembraCore/Models/CalendarRecords.h"

#include <nlohmann/json.hpp>

#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {

namespace {

CalendarEvent withoutVersionStamps(CalendarEvent event) {
    event.id.clear();
    event.etag.reset();
    event.createdAtMs.reset();
    event.updatedAtMs.reset();
    return event;
}

}  // namespace

bool CalendarEvent::hasSameContent(const CalendarEvent& other) const {
    return withoutVersionStamps(*this) == withoutVersionStamps(other);
}

CalendarEvent CalendarEvent::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    CalendarEvent event;
    event.id = text(row, "id");
    event.sourceSub = optionalText(row, "source_sub");
    event.sourceEventId = optionalText(row, "source_event_id");
    event.icalUid = optionalText(row, "ical_uid");
    event.title = optionalText(row, "title");
    event.startsAtMs = optionalInteger(row, "starts_at_ms");
    event.endsAtMs = optionalInteger(row, "ends_at_ms");
    event.timezone = optionalText(row, "timezone");
    event.isAllDay = boolean(row, "is_all_day");
    event.isVirtual = boolean(row, "is_virtual");
    event.organizerEmail = optionalText(row, "organizer_email");
    event.conferenceJoinUrl = optionalText(row, "conference_join_url");
    event.attendeesJson = optionalText(row, "attendees_json");
    event.recurrenceJson = optionalText(row, "recurrence_json");
    event.recurrenceLabel = optionalText(row, "recurrence_label");
    event.remindersJson = optionalText(row, "reminders_json");
    event.location = optionalText(row, "location");
    event.description = optionalText(row, "description");
    event.cancellationState = optionalText(row, "cancellation_state");
    event.htmlLink = optionalText(row, "html_link");
    event.etag = optionalText(row, "etag");
    event.createdAtMs = optionalInteger(row, "created_at_ms");
    event.updatedAtMs = optionalInteger(row, "updated_at_ms");
    return event;
}

ColumnValues CalendarEvent::columnValues() const {
    using RowReading::value;
    return {{"id", id},
            {"source_sub", value(sourceSub)},
            {"source_event_id", value(sourceEventId)},
            {"ical_uid", value(icalUid)},
            {"title", value(title)},
            {"starts_at_ms", value(startsAtMs)},
            {"ends_at_ms", value(endsAtMs)},
            {"timezone", value(timezone)},
            {"is_all_day", std::int64_t{isAllDay ? 1 : 0}},
            {"is_virtual", std::int64_t{isVirtual ? 1 : 0}},
            {"organizer_email", value(organizerEmail)},
            {"conference_join_url", value(conferenceJoinUrl)},
            {"attendees_json", value(attendeesJson)},
            {"recurrence_json", value(recurrenceJson)},
            {"recurrence_label", value(recurrenceLabel)},
            {"reminders_json", value(remindersJson)},
            {"location", value(location)},
            {"description", value(description)},
            {"cancellation_state", value(cancellationState)},
            {"html_link", value(htmlLink)},
            {"etag", value(etag)},
            {"created_at_ms", value(createdAtMs)},
            {"updated_at_ms", value(updatedAtMs)}};
}

CalendarSyncState CalendarSyncState::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "source_sub"), optionalText(row, "sync_token"),
            optionalInteger(row, "last_full_sync_at_ms"), optionalInteger(row, "updated_at_ms")};
}

ColumnValues CalendarSyncState::columnValues() const {
    using RowReading::value;
    return {{"source_sub", sourceSub},
            {"sync_token", value(syncToken)},
            {"last_full_sync_at_ms", value(lastFullSyncAtMs)},
            {"updated_at_ms", value(updatedAtMs)}};
}

CalendarBackfillCoverageRow CalendarBackfillCoverageRow::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "source_sub"), integer(row, "from_ms"), integer(row, "to_ms")};
}

ColumnValues CalendarBackfillCoverageRow::columnValues() const {
    return {{"source_sub", sourceSub}, {"from_ms", fromMs}, {"to_ms", toMs}};
}

std::vector<std::string> EventDescriptionOverview::bullets() const {
    if (!bodyJson)
        return {};
    const auto document = nlohmann::json::parse(*bodyJson, nullptr, false);
    if (!document.is_array())
        return {};
    std::vector<std::string> texts;
    for (const auto& element : document) {
        if (!element.is_string())
            return {};
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

EventDescriptionOverview EventDescriptionOverview::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    EventDescriptionOverview overview;
    overview.id = text(row, "id");
    overview.eventId = optionalText(row, "event_id");
    overview.descriptionHash = optionalText(row, "description_hash");
    overview.bodyJson = optionalText(row, "body_json");
    overview.generatedAtMs = optionalInteger(row, "generated_at_ms");
    return overview;
}

ColumnValues EventDescriptionOverview::columnValues() const {
    using RowReading::value;
    return {{"id", id},
            {"event_id", value(eventId)},
            {"description_hash", value(descriptionHash)},
            {"body_json", value(bodyJson)},
            {"generated_at_ms", value(generatedAtMs)}};
}

}  // namespace TembraCore
