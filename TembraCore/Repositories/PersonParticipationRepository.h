#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Repositories/LinkableMeeting.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<PersonParticipation>;
extern template class SyncedRepository<PersonParticipation>;

// One dated meeting of a person, from a participation.
struct PersonMeetingMoment {
    std::int64_t startMs = 0;  // ms since 1970 UTC
    std::optional<std::string> title;
    std::optional<std::string> transcriptionId;

    bool operator==(const PersonMeetingMoment&) const = default;
};

// One row of a person's history: a recorded meeting, or a calendar meeting that was not recorded.
struct PersonHistoryEntry {
    // The sort time of an entry without a start: one above the smallest 64-bit value, so that it
    // still has a strictly smaller cursor below it.
    static constexpr std::int64_t missingStartSortMs = std::numeric_limits<std::int64_t>::min() + 1;

    std::optional<std::string> participationId;  // calendar-only rows
    std::optional<std::string> transcriptionId;  // recorded rows
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;         // ms since 1970 UTC
    std::optional<std::string> summaryBodyJson;  // the newest completed summary's body, unparsed
    bool hasSegments = false;
    bool liveEventResolves = false;

    // The recording id, else the participation id, else "".
    std::string key() const;
    std::int64_t sortMs() const { return startMs.value_or(missingStartSortMs); }

    bool operator==(const PersonHistoryEntry&) const = default;
};

// The last entry of a history page; the next page starts strictly after it.
struct PersonHistoryCursor {
    std::int64_t startMs = 0;  // the entry's sort time
    std::string id;            // the entry's key

    static PersonHistoryCursor of(const PersonHistoryEntry& entry) {
        return {entry.sortMs(), entry.key()};
    }

    bool operator==(const PersonHistoryCursor&) const = default;
    auto operator<=>(const PersonHistoryCursor&) const = default;
};

struct PersonHistoryPage {
    std::vector<PersonHistoryEntry> entries;  // newest first
    std::optional<PersonHistoryCursor> nextCursor;
    bool hasMore = false;

    bool operator==(const PersonHistoryPage&) const = default;
};

// Whether anyone of a set of addresses was met before an instant.
class MetBeforeQuerying {
  public:
    virtual ~MetBeforeQuerying() = default;
    // `beforeMs`: ms since 1970 UTC; participations of `excludingEventId` (a source event id) do
    // not count.
    virtual bool metBefore(const std::vector<std::string>& canonicalEmails, std::int64_t beforeMs,
                           const std::optional<std::string>& excludingEventId) = 0;
};

// When the user met whom: read-only queries over participations, live rows only.
class PersonParticipationRepository : public SyncedRepository<PersonParticipation>,
                                      public MetBeforeQuerying {
  public:
    using SyncedRepository::SyncedRepository;

    // Per person, the latest dated participation at or before `asOfMs`.
    Async::Task<std::map<std::string, PersonMeetingMoment>> lastMetMoments(std::int64_t asOfMs);
    // Per person, the earliest dated participation at or after `fromMs`.
    Async::Task<std::map<std::string, PersonMeetingMoment>> nextMoments(std::int64_t fromMs);
    Async::Task<std::optional<PersonMeetingMoment>> nextMoment(std::string personId,
                                                               std::int64_t fromMs);

    // Meeting recordings (no lectures) the person took part in, newest start first, undated
    // last; untitled ones read "Untitled meeting". A negative limit reads as 0.
    Async::Task<std::vector<LinkableMeeting>> linkableMeetings(std::string personId,
                                                               std::int64_t limit);

    // One page of the person's history: recorded meetings whatever their start, and calendar
    // meetings up to `since` that no live meeting recording covers. `limit` is clamped to
    // [0, maxHistoryPageLimit].
    static constexpr std::int64_t maxHistoryPageLimit = 100'000;
    PersonHistoryPage historyPage(const std::string& personId, std::int64_t since,
                                  const std::optional<PersonHistoryCursor>& after,
                                  std::int64_t limit);
    // The number of entries the history holds for the same `since`.
    std::int64_t meetingCount(const std::string& personId, std::int64_t since);

    bool metBefore(const std::vector<std::string>& canonicalEmails, std::int64_t beforeMs,
                   const std::optional<std::string>& excludingEventId) override;

    // Whether the recording has a live participation marked as the user's own.
    bool hasSelfParticipation(const std::string& transcriptionId);
    static bool hasSelfParticipation(const std::string& transcriptionId, SQLite::Connection& db);

    // The participation a new one for this person and meeting would repeat: keyed by a non-empty
    // iCal UID, else by a non-empty source event id among rows without iCal UID; else none.
    std::optional<PersonParticipation> existingParticipation(
        const std::string& personId, const std::optional<std::string>& icalUid,
        const std::optional<std::string>& sourceEventId);
    static std::optional<PersonParticipation> existingParticipation(
        const std::string& personId, const std::optional<std::string>& icalUid,
        const std::optional<std::string>& sourceEventId, SQLite::Connection& db);
};

}  // namespace TembraCore
