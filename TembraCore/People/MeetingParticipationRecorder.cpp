#include "TembraCore/People/MeetingParticipationRecorder.h"

#include <vector>

#include "Platform/Async/Executor.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

std::optional<RemoteAttendee> SelfIdentity::attendee() const {
    const auto address = trimmedWhiteSpace(email);
    if (address.empty())
        return std::nullopt;
    RemoteAttendee self;
    self.email = address;
    if (auto name = trimmedWhiteSpace(displayName); !name.empty())
        self.displayName = std::move(name);
    self.isSelf = true;
    return self;
}

MeetingParticipationRecorder::MeetingParticipationRecorder(
    std::shared_ptr<PersonRepository> persons,
    std::shared_ptr<PersonParticipationRepository> participations,
    std::shared_ptr<ConnectedAccountRepository> accounts, std::optional<SelfIdentity> selfIdentity)
    : upserter_(std::move(persons), std::move(participations), std::move(accounts)),
      selfIdentity_(std::move(selfIdentity)) {}

Async::Task<void> MeetingParticipationRecorder::recordParticipation(
    ResolvedMeetingEvent event, TranscriptionId transcriptionId) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    record(event, transcriptionId.rawValue);
}

void MeetingParticipationRecorder::record(const ResolvedMeetingEvent& event,
                                          const std::string& transcriptionId) {
    std::vector<RemoteAttendee> attendees = event.attendees;
    if (attendees.size() > maxAttendees) {
        log_.warn("record-time participations: attendee list cut from " +
                  std::to_string(attendees.size()) + " to " + std::to_string(maxAttendees));
        attendees.resize(maxAttendees);
    }
    if (attendees.empty()) {
        auto self = selfIdentity_ ? selfIdentity_->attendee() : std::nullopt;
        if (!self)
            return;
        attendees.push_back(std::move(*self));
    }
    const ParticipationEventSnapshot snapshot{event.icalUid, event.sourceEventId, event.sourceSub,
                                              event.title,   event.startsAtMs,    event.id};
    try {
        const auto selfEmails = upserter_.selfCanonicalEmails();
        ExtractionSummary summary;
        std::set<std::string> touched;
        for (const auto& attendee : attendees) {
            ++summary.attendeesSeen;
            if (auto personId =
                    upserter_.upsert(attendee, snapshot, selfEmails, transcriptionId, summary))
                touched.insert(std::move(*personId));
        }
        for (const auto& personId : touched)
            upserter_.refreshMeetingCount(personId);
        log_.info("record-time participations: transcription=" + transcriptionId +
                  " attendees=" + std::to_string(summary.attendeesSeen) +
                  " personsCreated=" + std::to_string(summary.personsCreated) +
                  " personsReused=" + std::to_string(summary.personsReused) +
                  " participationsUpserted=" + std::to_string(summary.participationsUpserted) +
                  " malformedSkips=" + std::to_string(summary.malformedSkips));
    } catch (const std::exception&) {
        log_.error("record-time participation write failed transcription=" + transcriptionId);
    }
}

}  // namespace TembraCore
