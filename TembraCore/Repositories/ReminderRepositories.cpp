#include "TembraCore/Repositories/ReminderRepositories.h"

#include <algorithm>

#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace reminder_repositories_detail {

// Ids bound in one statement by the batch reads; larger lists are read in parts.
constexpr std::size_t maxBoundIdsPerStatement = 500;

template <class Record, class Read>
std::vector<Record> readInParts(const std::vector<std::string>& ids, Read readPart) {
    std::vector<Record> rows;
    for (std::size_t first = 0; first < ids.size(); first += maxBoundIdsPerStatement) {
        const auto last = std::min(first + maxBoundIdsPerStatement, ids.size());
        std::vector<SQLite::Value> arguments(ids.begin() + first, ids.begin() + last);
        auto part = readPart(placeholders(last - first), SQLite::Arguments(std::move(arguments)));
        rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
    }
    return rows;
}

constexpr std::string_view armStatement =
    "INSERT INTO event_reminder_overrides (calendar_event_id, is_enabled, id, user_sub, "
    "origin_device_id, created_at, updated_at, deleted_at, version, schema_version, role) VALUES "
    "(:event, 1, :id, :sub, :device, :now, :now, NULL, 1, :schema, :role) ON "
    "CONFLICT(calendar_event_id) WHERE deleted_at IS NULL DO UPDATE SET is_enabled = 1, "
    "updated_at = excluded.updated_at, version = event_reminder_overrides.version + 1, user_sub = "
    "excluded.user_sub, origin_device_id = excluded.origin_device_id, schema_version = "
    "excluded.schema_version, role = excluded.role RETURNING *";

}  // namespace reminder_repositories_detail

std::string_view rawValue(ReminderChimeVariant variant) {
    switch (variant) {
        case ReminderChimeVariant::pinch:
            return "pinch";
        case ReminderChimeVariant::dash:
            return "dash";
        case ReminderChimeVariant::sprinkle:
            return "sprinkle";
    }
    return "pinch";
}

std::optional<ReminderChimeVariant> reminderChimeVariantFromRawValue(std::string_view raw) {
    for (const auto variant : allReminderChimeVariants())
        if (rawValue(variant) == raw)
            return variant;
    return std::nullopt;
}

const std::vector<ReminderChimeVariant>& allReminderChimeVariants() {
    static const std::vector<ReminderChimeVariant> variants = {
        ReminderChimeVariant::pinch, ReminderChimeVariant::dash, ReminderChimeVariant::sprinkle};
    return variants;
}

ReminderChimeVariant reminderChimeVariant(const std::optional<std::string>& storedName) {
    if (!storedName)
        return defaultReminderChimeVariant;
    return reminderChimeVariantFromRawValue(*storedName).value_or(defaultReminderChimeVariant);
}

std::string resourceName(ReminderChimeVariant variant) {
    std::string name(rawValue(variant));
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return "TembraChime" + name;
}

std::string fileName(ReminderChimeVariant variant) {
    return resourceName(variant) + "." + std::string(reminderChimeFileExtension);
}

ReminderPreferences ReminderPreferencesRepository::defaults() {
    return ReminderPreferences::make(false, 2, true, std::nullopt);
}

ReminderPreferences ReminderPreferencesRepository::current() {
    return read([](SQLite::Connection& db) {
        return fetchRecord(db,
                           "SELECT * FROM reminder_preferences WHERE deleted_at IS NULL "
                           "ORDER BY updated_at DESC LIMIT 1")
            .value_or(defaults());
    });
}

template <class Change>
ReminderPreferences ReminderPreferencesRepository::update(Change change) {
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto preferences = fetchRecord(db,
                                       "SELECT * FROM reminder_preferences WHERE deleted_at "
                                       "IS NULL ORDER BY updated_at DESC LIMIT 1")
                               .value_or(defaults());
        change(preferences);
        persist(preferences, db);
        return preferences;
    });
}

ReminderPreferences ReminderPreferencesRepository::setMeetingDetectorLeadMinutes(
    std::int64_t minutes) {
    return update([minutes](ReminderPreferences& preferences) {
        preferences.meetingDetectorLeadMinutes = std::max<std::int64_t>(minutes, 0);
    });
}

ReminderPreferences ReminderPreferencesRepository::setSoundEnabled(bool enabled) {
    return update(
        [enabled](ReminderPreferences& preferences) { preferences.soundEnabled = enabled; });
}

ReminderPreferences ReminderPreferencesRepository::setSoundName(ReminderChimeVariant variant) {
    return update([variant](ReminderPreferences& preferences) {
        preferences.soundName = std::string(rawValue(variant));
    });
}

EventReminderOverride EventReminderOverrideRepository::arm(const std::string& calendarEventId) {
    return write(MutationOp::insert,
                 [&](SQLite::Connection& db) { return arm(calendarEventId, db); });
}

EventReminderOverride EventReminderOverrideRepository::arm(const std::string& calendarEventId,
                                                           SQLite::Connection& db) {
    const auto row =
        db.fetchOne(reminder_repositories_detail::armStatement,
                    std::vector<std::pair<std::string, SQLite::Value>>{
                        {"event", calendarEventId},
                        {"id", UUIDv7::make().text()},
                        {"sub", identity().userSub},
                        {"device", identity().deviceId},
                        {"now", UTCClock::nowMillis()},
                        {"schema", static_cast<std::int64_t>(currentSyncSchemaVersion())},
                        {"role", identity().role}});
    if (!row)
        throw TembraDatabaseError::unknown("arm upsert returned no row");
    auto stored = EventReminderOverride::fromRow(*row);
    enqueue(stored, stored.version == 1 ? MutationOp::insert : MutationOp::update, db);
    return stored;
}

std::vector<EventReminderOverride> EventReminderOverrideRepository::enabledOverrides(
    const std::vector<std::string>& calendarEventIds) {
    if (calendarEventIds.empty())
        return {};
    return read([&](SQLite::Connection& db) {
        return reminder_repositories_detail::readInParts<EventReminderOverride>(
            calendarEventIds, [&](const std::string& list, const SQLite::Arguments& arguments) {
                return fetchRecords(db,
                                    "SELECT * FROM event_reminder_overrides WHERE "
                                    "calendar_event_id IN (" +
                                        list + ") AND is_enabled = 1 AND deleted_at IS NULL",
                                    arguments);
            });
    });
}

EventReminderLeadTime EventReminderLeadTimeRepository::ensureZeroLeadTime(
    const std::string& overrideId) {
    return write(MutationOp::insert,
                 [&](SQLite::Connection& db) { return ensureZeroLeadTime(overrideId, db); });
}

EventReminderLeadTime EventReminderLeadTimeRepository::ensureZeroLeadTime(
    const std::string& overrideId, SQLite::Connection& db) {
    if (auto existing = fetchRecord(db,
                                    "SELECT * FROM event_reminder_lead_times WHERE "
                                    "override_id = ? AND lead_minutes = 0 AND deleted_at IS "
                                    "NULL LIMIT 1",
                                    {overrideId}))
        return *existing;
    auto leadTime = EventReminderLeadTime::make(overrideId, 0);
    persist(leadTime, db);
    return leadTime;
}

std::vector<EventReminderLeadTime> EventReminderLeadTimeRepository::leadTimes(
    const std::vector<std::string>& overrideIds) {
    if (overrideIds.empty())
        return {};
    return read([&](SQLite::Connection& db) {
        return reminder_repositories_detail::readInParts<EventReminderLeadTime>(
            overrideIds, [&](const std::string& list, const SQLite::Arguments& arguments) {
                return fetchRecords(db,
                                    "SELECT * FROM event_reminder_lead_times WHERE override_id "
                                    "IN (" +
                                        list + ") AND deleted_at IS NULL",
                                    arguments);
            });
    });
}

}  // namespace TembraCore
