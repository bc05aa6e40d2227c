#include "TembraCore/Repositories/CalendarEventRepository.h"
#include "TembraCore/Repositories/SQLText.h"

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<CalendarEvent>;

namespace {

bool hasNaturalKey(const CalendarEvent& event) {
    return event.sourceSub && !event.sourceSub->empty() && event.sourceEventId &&
           !event.sourceEventId->empty();
}

constexpr std::string_view naturalKeyQuery =
    "SELECT * FROM calendar_events WHERE source_sub = ? AND source_event_id = ?";

// Every column takes the new value except the row's identity and its first-write time.
std::string upsertStatement(const ColumnValues& columns) {
    std::string names, updates;
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + name;
        if (name == "id" || name == "created_at_ms")
            continue;
        updates += (updates.empty() ? "" : ", ") + name + " = excluded." + name;
    }
    return "INSERT INTO calendar_events (" + names + ") VALUES (" +
           placeholders(columns.size(), ", ") +
           ") ON CONFLICT(source_sub, source_event_id) DO UPDATE SET " + updates;
}

}  // namespace

std::optional<CalendarEvent> CalendarEventRepository::event(const std::string& id) {
    return fetch(id);
}

std::optional<CalendarEvent> CalendarEventRepository::event(const std::string& sourceSub,
                                                            const std::string& sourceEventId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db, std::string(naturalKeyQuery) + " LIMIT 1",
                           {sourceSub, sourceEventId});
    });
}

std::vector<CalendarEvent> CalendarEventRepository::events(std::int64_t from, std::int64_t to) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db,
            "SELECT * FROM calendar_events WHERE (is_all_day = 0 AND starts_at_ms >= ? AND "
            "starts_at_ms < ?) OR (is_all_day = 1 AND starts_at_ms < ? AND COALESCE(ends_at_ms, "
            "starts_at_ms + 1) > ?) ORDER BY starts_at_ms ASC",
            {from, to, to, from});
    });
}

std::int64_t CalendarEventRepository::countEvents(const std::string& sourceSub) {
    return read([&](SQLite::Connection& db) {
        return db
            .fetchInteger("SELECT COUNT(*) FROM calendar_events WHERE source_sub = ?", {sourceSub})
            .value_or(0);
    });
}

void CalendarEventRepository::prepare(CalendarEvent& event) {
    if (event.id.empty())
        event.id = UUIDv7::make().text();
    const auto now = UTCClock::nowMillis();
    if (!event.createdAtMs)
        event.createdAtMs = now;
    event.updatedAtMs = now;
}

CalendarEvent CalendarEventRepository::insert(CalendarEvent event) {
    prepare(event);
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, event);
        return event;
    });
}

CalendarEvent CalendarEventRepository::upsertPrepared(SQLite::Connection& db,
                                                      const CalendarEvent& event) {
    const auto columns = event.columnValues();
    db.execute(upsertStatement(columns), bindings(columns));
    return fetchRecord(db, std::string(naturalKeyQuery), {*event.sourceSub, *event.sourceEventId})
        .value_or(event);
}

CalendarEvent CalendarEventRepository::upsertEvent(CalendarEvent event) {
    if (!hasNaturalKey(event))
        return insert(std::move(event));
    prepare(event);
    return write(MutationOp::insert,
                 [&](SQLite::Connection& db) { return upsertPrepared(db, event); });
}

std::int64_t CalendarEventRepository::upsertEvents(const std::vector<CalendarEvent>& events) {
    if (events.empty())
        return 0;
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        std::int64_t written = 0;
        for (auto event : events) {
            if (!hasNaturalKey(event)) {
                prepare(event);
                saveRow(db, event);
                ++written;
                continue;
            }
            const auto stored = fetchRecord(db, std::string(naturalKeyQuery),
                                            {*event.sourceSub, *event.sourceEventId});
            if (stored && stored->hasSameContent(event))
                continue;
            prepare(event);
            upsertPrepared(db, event);
            ++written;
        }
        return written;
    });
}

std::int64_t CalendarEventRepository::countThenDelete(MutationOp op, const std::string& clause,
                                                      const SQLite::Arguments& arguments) {
    return write(op, [&](SQLite::Connection& db) {
        const auto count =
            db.fetchInteger("SELECT COUNT(*) FROM calendar_events WHERE " + clause, arguments)
                .value_or(0);
        db.execute("DELETE FROM calendar_events WHERE " + clause, arguments);
        return count;
    });
}

std::int64_t CalendarEventRepository::deleteEvents(const std::string& sourceSub,
                                                   const std::vector<std::string>& sourceEventIds) {
    if (sourceEventIds.empty())
        return 0;
    std::vector<SQLite::Value> arguments{sourceSub};
    arguments.insert(arguments.end(), sourceEventIds.begin(), sourceEventIds.end());
    return countThenDelete(
        MutationOp::delete_,
        "source_sub = ? AND source_event_id IN (" + placeholders(sourceEventIds.size(), ", ") + ")",
        SQLite::Arguments(std::move(arguments)));
}

std::int64_t CalendarEventRepository::deleteEvents(const std::string& sourceSub, std::int64_t from,
                                                   std::int64_t to,
                                                   const std::set<std::string>& keeping) {
    std::string clause = "source_sub = ? AND starts_at_ms >= ? AND starts_at_ms < ?";
    std::vector<SQLite::Value> arguments{sourceSub, from, to};
    if (!keeping.empty()) {
        clause += " AND source_event_id NOT IN (" + placeholders(keeping.size(), ", ") + ")";
        arguments.insert(arguments.end(), keeping.begin(), keeping.end());
    }
    return countThenDelete(MutationOp::delete_, clause, SQLite::Arguments(std::move(arguments)));
}

void CalendarEventRepository::deleteEvents(const std::string& sourceSub) {
    write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM calendar_events WHERE source_sub = ?", {sourceSub});
    });
}

bool CalendarEventRepository::deleteEvent(const std::string& sourceSub,
                                          const std::string& sourceEventId) {
    return countThenDelete(MutationOp::delete_, "source_sub = ? AND source_event_id = ?",
                           {sourceSub, sourceEventId}) > 0;
}

bool CalendarEventRepository::deleteVirtualEvent(const std::string& id) {
    return countThenDelete(MutationOp::delete_, "id = ? AND is_virtual = 1", {id}) > 0;
}

std::int64_t CalendarEventRepository::deleteAll() {
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        const auto count = db.fetchInteger("SELECT COUNT(*) FROM calendar_events").value_or(0);
        db.execute("DELETE FROM calendar_events");
        return count;
    });
}

CalendarEvent CalendarEventRepository::createVirtualEvent(const std::optional<std::string>& title,
                                                          std::optional<std::int64_t> startsAtMs) {
    CalendarEvent event("", title.value_or("Quick recording"));
    event.isVirtual = true;
    event.startsAtMs = startsAtMs;
    return insert(std::move(event));
}

}  // namespace TembraCore
