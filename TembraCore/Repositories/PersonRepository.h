#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<Person>;
extern template class SyncedRepository<Person>;

// The person lookups the rest of the system shares. Live means not soft-deleted; unmerged means
// `merged_into_person_id` is NULL. A merged person keeps its row and its address but is no longer
// the holder of that address: lookups by address see unmerged persons, and the lookups that
// resolve or create a person follow a merged holder to its survivor.
class PersonRepository : public SyncedRepository<Person> {
  public:
    using SyncedRepository::SyncedRepository;

    // The hop bound every caller of person(id:maxHops:) passes.
    static constexpr int defaultMergeHops = 8;
    // Ids or addresses bound in one statement by the batch reads; larger sets are read in parts,
    // well under SQLite's bound-parameter limit.
    static constexpr std::size_t maxBoundValuesPerStatement = 500;

    // A person for a speaker's name and/or address: the live holder of the canonical address
    // (given the name when it had none), else a new person. An address held only by merged
    // persons resolves to their survivor. Neither a name nor a canonical address fails with
    // invariantViolation.
    Person resolveOrCreate(const std::optional<std::string>& displayName,
                           const std::optional<std::string>& email);

    // The live, unmerged person with that canonical address.
    std::optional<Person> person(const std::string& canonicalEmail);
    static std::optional<Person> person(const std::string& canonicalEmail, SQLite::Connection& db);

    // The live, unmerged holder of the address, else the live survivor reached from a merged
    // person with that address within `defaultMergeHops` hops. Nothing when neither exists.
    std::optional<Person> personFollowingMerges(const std::string& canonicalEmail);

    // The live person with that id followed through merge pointers for at most `maxHops` hops;
    // nothing when a pointer leads to a missing or deleted person. At the hop limit the person
    // reached is returned even if it points further.
    std::optional<Person> person(const std::string& id, int maxHops);

    // Live, unmerged persons by id; merged and deleted ids are absent.
    Async::Task<std::map<std::string, Person>> persons(std::set<std::string> ids);
    // Live, unmerged persons by canonical address.
    std::map<std::string, Person> persons(const std::vector<std::string>& canonicalEmails);

    // Live, unmerged persons whose name or address contains the query (case-insensitive), most
    // recently updated first; a blank query keeps everyone. A negative limit reads as 0.
    std::vector<Person> persons(const std::string& matching, std::int64_t limit);

    // The user's own persons: live, unmerged, with a live participation marked as self.
    std::set<std::string> selfPersonIds();
    Async::Task<std::set<std::string>> selfPersonIdsAsync();
    // The first of them, a named person before an unnamed one, then the smallest id.
    std::optional<std::string> selfPersonId();

    // Distinct meetings (iCal UID, else source event id, else the participation) over the
    // person's live participations.
    std::int64_t distinctMeetingCount(const std::string& personId);
    static std::int64_t distinctMeetingCount(const std::string& personId, SQLite::Connection& db);

    struct MeetingSpan {
        std::optional<std::int64_t> firstMs;  // earliest dated participation start, ms since 1970
        std::optional<std::int64_t> lastMs;   // latest dated participation start, ms since 1970
        bool operator==(const MeetingSpan&) const = default;
    };
    static MeetingSpan meetingSpan(const std::string& personId, SQLite::Connection& db);

    // Gives a live, unmerged person a new name (blank clears it) in one synced update; a missing,
    // deleted or merged person fails with notFound.
    Person rename(const std::string& personId, const std::string& displayName);

    // Merges (PersonMerge.cpp). The loser keeps its row and points at the winner, its live
    // participations move to the winner, and the winner's meeting statistics are recomputed, all
    // in one write; nothing else that names the loser is rewritten. There is no unmerge.

    // The user's merge of `loserId` into `winnerId`; returns the winner as written. Equal ids
    // fail with invariantViolation before writing; a missing, deleted or merged loser or winner
    // fails with notFound.
    Person merge(const std::string& loserId, const std::string& winnerId);
    // Folds duplicates of one natural key, created on several devices, into the winner. A loser
    // not yet stored is inserted as a merged row; one already deleted or merged keeps its row,
    // yet its live participations still move. No losers, or a loser with the winner's id, fails
    // with invariantViolation; so does a stored winner that is deleted or merged.
    void mergeNaturalKeyDuplicates(const Person& winner, const std::vector<Person>& losers);
    // The persons the merge picker offers for `personId`: live, unmerged, not the person itself,
    // matching the query by name or address without case, those at the person's domain first,
    // each group most recently updated first. A negative limit reads as 0.
    std::vector<Person> mergeCandidates(const std::string& personId, const std::string& query,
                                        std::int64_t limit);

  private:
    // The merge steps, inside the merge's open write; each changed row is a synced update.
    void writeMergeUpdate(Person& person, SQLite::Connection& db);
    void markMerged(Person loser, const std::string& winnerId, SQLite::Connection& db);
    void repointParticipations(const std::string& loserId, const std::string& winnerId,
                               SQLite::Connection& db);
    Person refreshMergedStats(Person winner, SQLite::Connection& db);

    static std::optional<Person> survivorOfMergedHolder(const std::string& canonicalEmail,
                                                        SQLite::Connection& db);
    static std::optional<Person> followMerges(std::optional<Person> current, int maxHops,
                                              SQLite::Connection& db);
};

}  // namespace TembraCore
