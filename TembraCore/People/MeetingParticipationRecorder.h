#pragma once

#include <optional>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingParticipationRecording.h"
#include "TembraCore/People/PersonParticipationUpserter.h"

namespace TembraCore {

// The signed-in user as a possible attendee.
struct SelfIdentity {
    std::string userSub;
    std::string displayName;  // may be empty
    std::string email;        // may be empty

    // The user as an attendee marked as self; nothing when the address is blank.
    std::optional<RemoteAttendee> attendee() const;

    bool operator==(const SelfIdentity&) const = default;
};

// Records who took part in a recording tied to a calendar event: the event's attendees, or the
// user alone when it lists nobody. Never fails its caller; a failure is logged and the run stops.
class MeetingParticipationRecorder final : public MeetingParticipationRecording {
  public:
    // Attendees past this many are not recorded: calendar providers cap guest lists below it, so
    // a longer list is damaged input and would otherwise cost several writes per entry.
    static constexpr std::size_t maxAttendees = 1000;

    MeetingParticipationRecorder(std::shared_ptr<PersonRepository> persons,
                                 std::shared_ptr<PersonParticipationRepository> participations,
                                 std::shared_ptr<ConnectedAccountRepository> accounts,
                                 std::optional<SelfIdentity> selfIdentity);

    // Runs the recording on the shared pool, off the caller's executor.
    Async::Task<void> recordParticipation(ResolvedMeetingEvent event,
                                          TranscriptionId transcriptionId) override;

    // The same run on the calling thread, blocking it for its writes.
    void record(const ResolvedMeetingEvent& event, const std::string& transcriptionId);

  private:
    PersonParticipationUpserter upserter_;
    std::optional<SelfIdentity> selfIdentity_;
    TembraLogger log_{"people"};
};

}  // namespace TembraCore
