#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Models/SummaryRecords.h"

namespace SQLite {
class Connection;
class Pool;
}  // namespace SQLite

namespace TembraCore {

// The natural keys of the synced tables whose rows mean the same thing when certain columns
// agree, whatever their ids: the live rows of one key, oldest id first, and the keys more than
// one live row shares. Each runs inside the caller's read; database failures are thrown.
// Composite keys join their parts with U+0001.
namespace NaturalKeyQueries {

struct ParticipationKey {
    std::string personId;
    std::optional<std::string> icalUid;
    std::optional<std::string> sourceEventId;

    bool operator==(const ParticipationKey&) const = default;
};

struct LeadTimeKey {
    std::string overrideId;
    std::int64_t leadMinutes = 0;

    bool operator==(const LeadTimeKey&) const = default;
};

// The iCal UID form when it is present and not empty, else the source-event form when that is;
// otherwise no key.
std::optional<std::string> participationNaturalKey(const std::string& personId,
                                                   const std::optional<std::string>& icalUid,
                                                   const std::optional<std::string>& sourceEventId);
// Exactly three parts with "i" or "s" in the middle.
std::optional<ParticipationKey> parseParticipationNaturalKey(std::string_view key);
std::string leadTimeNaturalKey(const std::string& overrideId, std::int64_t leadMinutes);
// Exactly two parts, the second a signed 64-bit decimal without overflow.
std::optional<LeadTimeKey> parseLeadTimeNaturalKey(std::string_view key);

std::vector<Person> livePersons(SQLite::Connection& db, const std::string& canonicalEmail);
// A key that does not parse gives no rows and runs no query.
std::vector<PersonParticipation> liveParticipations(SQLite::Connection& db, std::string_view key);
std::vector<AccountStateEntry> liveAccountState(SQLite::Connection& db, const std::string& key);
std::vector<EventReminderOverride> liveOverrides(SQLite::Connection& db,
                                                 const std::string& calendarEventId);
std::vector<EventReminderLeadTime> liveLeadTimes(SQLite::Connection& db, std::string_view key);
std::vector<ActionItemPref> liveActionItemPrefs(SQLite::Connection& db, const std::string& icalUid);

std::vector<std::string> duplicateCanonicalEmails(SQLite::Connection& db);
std::vector<std::string> duplicateParticipationKeys(SQLite::Connection& db);
std::vector<std::string> duplicateAccountStateKeys(SQLite::Connection& db);
std::vector<std::string> duplicateOverrideEventIds(SQLite::Connection& db);
std::vector<std::string> duplicateLeadTimeKeys(SQLite::Connection& db);
std::vector<std::string> duplicateActionItemPrefUids(SQLite::Connection& db);

}  // namespace NaturalKeyQueries

// The single-key lookups, each in a read of its own on the account's pool. Failures are thrown as
// TembraDatabaseError.
class NaturalKeyReader {
  public:
    explicit NaturalKeyReader(std::shared_ptr<SQLite::Pool> pool) : pool_(std::move(pool)) {}

    std::vector<Person> livePersons(const std::string& canonicalEmail) const;
    std::vector<AccountStateEntry> liveAccountState(const std::string& key) const;
    std::vector<EventReminderOverride> liveOverrides(const std::string& calendarEventId) const;
    std::vector<ActionItemPref> liveActionItemPrefs(const std::string& icalUid) const;

  private:
    std::shared_ptr<SQLite::Pool> pool_;
};

}  // namespace TembraCore
