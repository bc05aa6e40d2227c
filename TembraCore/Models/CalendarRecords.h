#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One event of the calendar mirror: a source's event, or a row the application made itself for a
// meeting no calendar holds (`isVirtual`). The JSON fields are kept as the sync wrote them.
struct CalendarEvent {
    static constexpr std::string_view databaseTableName = "calendar_events";

    std::string id;
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    std::optional<std::string> icalUid;
    std::optional<std::string> title;
    std::optional<std::int64_t> startsAtMs;
    std::optional<std::int64_t> endsAtMs;
    std::optional<std::string> timezone;
    bool isAllDay = false;
    bool isVirtual = false;
    std::optional<std::string> organizerEmail;
    std::optional<std::string> conferenceJoinUrl;
    std::optional<std::string> attendeesJson;
    std::optional<std::string> recurrenceJson;
    std::optional<std::string> recurrenceLabel;
    std::optional<std::string> remindersJson;
    std::optional<std::string> location;
    std::optional<std::string> description;
    std::optional<std::string> cancellationState;
    std::optional<std::string> htmlLink;
    std::optional<std::string> etag;
    std::optional<std::int64_t> createdAtMs;
    std::optional<std::int64_t> updatedAtMs;

    CalendarEvent() = default;
    CalendarEvent(std::string id, std::optional<std::string> title)
        : id(std::move(id)), title(std::move(title)) {}

    // Equal once the identity, the source's version tag and the local write times are set aside:
    // a sync pass that only sees new etags or timestamps has nothing to write.
    bool hasSameContent(const CalendarEvent& other) const;

    static CalendarEvent fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const CalendarEvent&) const = default;
};

// The incremental-sync position of one calendar source.
struct CalendarSyncState {
    static constexpr std::string_view databaseTableName = "calendar_sync_state";
    static constexpr std::string_view primaryKeyColumn = "source_sub";

    std::string sourceSub;
    std::optional<std::string> syncToken;
    std::optional<std::int64_t> lastFullSyncAtMs;
    std::optional<std::int64_t> updatedAtMs;

    static CalendarSyncState fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const CalendarSyncState&) const = default;
};

// One covered range [fromMs, toMs) of a source's history. The table has no primary key: a
// source's rows are always rewritten as a whole.
struct CalendarBackfillCoverageRow {
    static constexpr std::string_view databaseTableName = "calendar_backfill_coverage";
    static constexpr std::string_view primaryKeyColumn = "source_sub";

    std::string sourceSub;
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;

    static CalendarBackfillCoverageRow fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const CalendarBackfillCoverageRow&) const = default;
};

// The generated overview of one event's description, valid while the description's hash matches.
struct EventDescriptionOverview {
    static constexpr std::string_view databaseTableName = "event_description_overviews";

    std::string id;
    std::optional<std::string> eventId;
    std::optional<std::string> descriptionHash;
    std::optional<std::string> bodyJson;
    std::optional<std::int64_t> generatedAtMs;

    EventDescriptionOverview() = default;
    EventDescriptionOverview(std::string id, std::optional<std::string> eventId,
                             std::optional<std::string> descriptionHash)
        : id(std::move(id)),
          eventId(std::move(eventId)),
          descriptionHash(std::move(descriptionHash)) {}

    // The bullet texts of `bodyJson`; empty when there is no body or it is not an array of texts.
    std::vector<std::string> bullets() const;

    static EventDescriptionOverview fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const EventDescriptionOverview&) const = default;
};

static_assert(ConfigRecord<CalendarEvent>);
static_assert(ConfigRecord<CalendarSyncState>);
static_assert(ConfigRecord<CalendarBackfillCoverageRow>);
static_assert(ConfigRecord<EventDescriptionOverview>);

}  // namespace TembraCore
