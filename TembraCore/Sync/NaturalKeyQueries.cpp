#include "TembraCore/Sync/NaturalKeyQueries.h"

#include <charconv>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Database/TembraDatabaseError.h"

namespace TembraCore {

namespace natural_key_queries_detail {

constexpr char separator = '\x01';

std::vector<std::string_view> splitKey(std::string_view key) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = key.find(separator, start);
        if (found == std::string_view::npos) {
            parts.push_back(key.substr(start));
            return parts;
        }
        parts.push_back(key.substr(start, found - start));
        start = found + 1;
    }
}

template <class Record>
std::vector<Record> liveRows(SQLite::Connection& db, const std::string& filter,
                             const SQLite::Arguments& arguments) {
    std::vector<Record> records;
    const std::string sql = "SELECT * FROM " + std::string(Record::databaseTableName) + " WHERE " +
                            filter + " ORDER BY id ASC";
    for (const auto& row : db.fetchAll(sql, arguments))
        records.push_back(Record::fromRow(row));
    return records;
}

std::vector<std::string> keys(SQLite::Connection& db, std::string_view sql) {
    std::vector<std::string> found;
    for (const auto& row : db.fetchAll(sql))
        found.push_back(row.text(row.columns().front()));
    return found;
}

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

template <class Body>
auto readOn(SQLite::Pool& pool, Body body) {
    try {
        return pool.read(body);
    } catch (...) {
        throw TembraDatabaseError::from(std::current_exception());
    }
}

}  // namespace natural_key_queries_detail

namespace NaturalKeyQueries {

using namespace natural_key_queries_detail;

std::optional<std::string> participationNaturalKey(
    const std::string& personId, const std::optional<std::string>& icalUid,
    const std::optional<std::string>& sourceEventId) {
    if (present(icalUid))
        return personId + separator + "i" + separator + *icalUid;
    if (present(sourceEventId))
        return personId + separator + "s" + separator + *sourceEventId;
    return std::nullopt;
}

std::optional<ParticipationKey> parseParticipationNaturalKey(std::string_view key) {
    const auto parts = splitKey(key);
    if (parts.size() != 3)
        return std::nullopt;
    if (parts[1] == "i")
        return ParticipationKey{std::string(parts[0]), std::string(parts[2]), std::nullopt};
    if (parts[1] == "s")
        return ParticipationKey{std::string(parts[0]), std::nullopt, std::string(parts[2])};
    return std::nullopt;
}

std::string leadTimeNaturalKey(const std::string& overrideId, std::int64_t leadMinutes) {
    return overrideId + separator + std::to_string(leadMinutes);
}

std::optional<LeadTimeKey> parseLeadTimeNaturalKey(std::string_view key) {
    const auto parts = splitKey(key);
    if (parts.size() != 2)
        return std::nullopt;
    std::string_view digits = parts[1];
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Read with its sign so that the most negative value parses too.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t minutes = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), minutes);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return LeadTimeKey{std::string(parts[0]), minutes};
}

std::vector<Person> livePersons(SQLite::Connection& db, const std::string& canonicalEmail) {
    return liveRows<Person>(
        db, "    canonical_email = ? AND deleted_at IS NULL AND merged_into_person_id IS NULL",
        {canonicalEmail});
}

std::vector<PersonParticipation> liveParticipations(SQLite::Connection& db, std::string_view key) {
    const auto parsed = parseParticipationNaturalKey(key);
    if (!parsed)
        return {};
    if (parsed->icalUid)
        return liveRows<PersonParticipation>(
            db, "person_id = ? AND ical_uid = ? AND deleted_at IS NULL",
            {parsed->personId, *parsed->icalUid});
    return liveRows<PersonParticipation>(
        db, "    person_id = ? AND ical_uid IS NULL AND source_event_id = ? AND deleted_at IS NULL",
        {parsed->personId, *parsed->sourceEventId});
}

std::vector<AccountStateEntry> liveAccountState(SQLite::Connection& db, const std::string& key) {
    return liveRows<AccountStateEntry>(db, "key = ? AND deleted_at IS NULL", {key});
}

std::vector<EventReminderOverride> liveOverrides(SQLite::Connection& db,
                                                 const std::string& calendarEventId) {
    return liveRows<EventReminderOverride>(db, "calendar_event_id = ? AND deleted_at IS NULL",
                                           {calendarEventId});
}

std::vector<EventReminderLeadTime> liveLeadTimes(SQLite::Connection& db, std::string_view key) {
    const auto parsed = parseLeadTimeNaturalKey(key);
    if (!parsed)
        return {};
    return liveRows<EventReminderLeadTime>(
        db, "override_id = ? AND lead_minutes = ? AND deleted_at IS NULL",
        {parsed->overrideId, parsed->leadMinutes});
}

std::vector<ActionItemPref> liveActionItemPrefs(SQLite::Connection& db,
                                                const std::string& icalUid) {
    return liveRows<ActionItemPref>(db, "ical_uid = ? AND deleted_at IS NULL", {icalUid});
}

std::vector<std::string> duplicateCanonicalEmails(SQLite::Connection& db) {
    return keys(db,
                "    SELECT canonical_email FROM persons\n"
                "    WHERE deleted_at IS NULL AND merged_into_person_id IS NULL AND "
                "canonical_email IS NOT NULL\n"
                "    GROUP BY canonical_email HAVING COUNT(*) > 1");
}

std::vector<std::string> duplicateParticipationKeys(SQLite::Connection& db) {
    return keys(db,
                "    SELECT person_id || char(1) || 'i' || char(1) || ical_uid AS nk\n"
                "    FROM person_participations\n"
                "    WHERE deleted_at IS NULL AND ical_uid IS NOT NULL AND ical_uid <> ''\n"
                "    GROUP BY person_id, ical_uid HAVING COUNT(*) > 1\n"
                "    UNION ALL\n"
                "    SELECT person_id || char(1) || 's' || char(1) || source_event_id AS nk\n"
                "    FROM person_participations\n"
                "    WHERE deleted_at IS NULL AND ical_uid IS NULL\n"
                "      AND source_event_id IS NOT NULL AND source_event_id <> ''\n"
                "    GROUP BY person_id, source_event_id HAVING COUNT(*) > 1");
}

std::vector<std::string> duplicateAccountStateKeys(SQLite::Connection& db) {
    return keys(db,
                "    SELECT key FROM account_state\n"
                "    WHERE deleted_at IS NULL GROUP BY key HAVING COUNT(*) > 1");
}

std::vector<std::string> duplicateOverrideEventIds(SQLite::Connection& db) {
    return keys(db,
                "    SELECT calendar_event_id FROM event_reminder_overrides\n"
                "    WHERE deleted_at IS NULL AND calendar_event_id IS NOT NULL\n"
                "    GROUP BY calendar_event_id HAVING COUNT(*) > 1");
}

std::vector<std::string> duplicateLeadTimeKeys(SQLite::Connection& db) {
    return keys(db,
                "    SELECT override_id || char(1) || lead_minutes AS nk\n"
                "    FROM event_reminder_lead_times\n"
                "    WHERE deleted_at IS NULL AND override_id IS NOT NULL\n"
                "    GROUP BY override_id, lead_minutes HAVING COUNT(*) > 1");
}

std::vector<std::string> duplicateActionItemPrefUids(SQLite::Connection& db) {
    return keys(db,
                "    SELECT ical_uid FROM action_item_prefs\n"
                "    WHERE deleted_at IS NULL AND ical_uid <> ''\n"
                "    GROUP BY ical_uid HAVING COUNT(*) > 1");
}

}  // namespace NaturalKeyQueries

std::vector<Person> NaturalKeyReader::livePersons(const std::string& canonicalEmail) const {
    return natural_key_queries_detail::readOn(*pool_, [&](SQLite::Connection& db) {
        return NaturalKeyQueries::livePersons(db, canonicalEmail);
    });
}

std::vector<AccountStateEntry> NaturalKeyReader::liveAccountState(const std::string& key) const {
    return natural_key_queries_detail::readOn(*pool_, [&](SQLite::Connection& db) {
        return NaturalKeyQueries::liveAccountState(db, key);
    });
}

std::vector<EventReminderOverride> NaturalKeyReader::liveOverrides(
    const std::string& calendarEventId) const {
    return natural_key_queries_detail::readOn(*pool_, [&](SQLite::Connection& db) {
        return NaturalKeyQueries::liveOverrides(db, calendarEventId);
    });
}

std::vector<ActionItemPref> NaturalKeyReader::liveActionItemPrefs(
    const std::string& icalUid) const {
    return natural_key_queries_detail::readOn(*pool_, [&](SQLite::Connection& db) {
        return NaturalKeyQueries::liveActionItemPrefs(db, icalUid);
    });
}

}  // namespace TembraCore
