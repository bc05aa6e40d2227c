#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "TembraCore/Calendar/RemoteAttendee.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"
#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

// The calendar facts of one meeting that a participation keeps.
struct ParticipationEventSnapshot {
    std::optional<std::string> icalUid;  // shared by every occurrence of a series
    std::optional<std::string> sourceEventId;
    std::optional<std::string> sourceSub;
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;  // ms since 1970 UTC
    // The event's own id (a `calendar_events` row, or the recording of a stand-alone meeting):
    // the meeting's key when it carries neither an iCal UID nor a source event id.
    std::optional<std::string> eventId;

    // The source event id a participation of this meeting is keyed and stored under.
    std::optional<std::string> participationEventId() const;

    bool operator==(const ParticipationEventSnapshot&) const = default;
};

// What one run over attendees did.
struct ExtractionSummary {
    std::int64_t attendeesSeen = 0;
    std::int64_t personsCreated = 0;
    std::int64_t personsReused = 0;
    std::int64_t participationsUpserted = 0;
    std::int64_t participationsSkipped = 0;
    std::int64_t malformedSkips = 0;

    bool operator==(const ExtractionSummary&) const = default;
};

// One attendee as a participation takes it: the attendee, whether it is the user, and the
// recording when there is one.
struct ParticipationAttendee {
    RemoteAttendee attendee;
    bool isSelf = false;
    std::optional<std::string> transcriptionId;
};

// Turns attendees into persons and participations, one attendee at a time, writing only what
// changed. Each save is its own synced write, so a repeated run is safe: every step is an upsert
// keyed by the canonical address and by the meeting.
class PersonParticipationUpserter {
  public:
    PersonParticipationUpserter(std::shared_ptr<PersonRepository> persons,
                                std::shared_ptr<PersonParticipationRepository> participations,
                                std::shared_ptr<ConnectedAccountRepository> accounts);

    // The canonical addresses of the connected calendar accounts: the user's own.
    std::set<std::string> selfCanonicalEmails();

    // The person of one attendee, or nothing when its address is missing or unusable.
    std::optional<std::string> upsert(const RemoteAttendee& attendee,
                                      const ParticipationEventSnapshot& snapshot,
                                      const std::set<std::string>& selfEmails,
                                      const std::optional<std::string>& transcriptionId,
                                      ExtractionSummary& summary);

    // The person holding the address, created when there is none. An address held only by
    // merged persons resolves to their survivor, so a merge the user made holds.
    std::string upsertPerson(const std::string& canonicalEmail, const std::string& rawEmail,
                             const std::optional<std::string>& displayName,
                             std::optional<std::int64_t> seenAtMs, ExtractionSummary& summary);

    void upsertParticipation(const std::string& personId,
                             const ParticipationEventSnapshot& snapshot,
                             const ParticipationAttendee& attendee, ExtractionSummary& summary);

    // Stores the person's distinct-meeting count when it changed.
    void refreshMeetingCount(const std::string& personId);

  private:
    std::shared_ptr<PersonRepository> persons_;
    std::shared_ptr<PersonParticipationRepository> participations_;
    std::shared_ptr<ConnectedAccountRepository> accounts_;
    TembraLogger log_{"people"};
};

}  // namespace TembraCore
