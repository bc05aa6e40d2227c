#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"

namespace TembraCore {

std::vector<PersonRef> ResolvedMeetingEvent::personRefs() const {
    std::vector<PersonRef> refs;
    refs.reserve(attendees.size());
    for (const RemoteAttendee& attendee : attendees)
        refs.push_back(PersonRef{attendee.email, attendee.displayName});
    return refs;
}

RecordingContext ResolvedMeetingEvent::recordingContext() const {
    RecordingContext context;
    context.sourceSub = sourceSub;
    context.sourceEventId = sourceEventId;
    context.icalUid = icalUid;
    context.calendarEventId = id;
    context.classSessionId = classSessionId;
    context.eventSnapshotTitle = title;
    context.eventSnapshotStartMs = startsAtMs;
    context.eventSnapshotOrganizerEmail = organizerEmail;
    context.language = language;
    context.otherAttendeeCount = static_cast<std::int64_t>(attendees.size());
    return context;
}

ConsentPromptTiming ConsentPromptTiming::classify(std::optional<std::int64_t> startsAtMs,
                                                  bool isAllDay, std::int64_t nowMs) {
    if (!startsAtMs)
        return unknown();
    const std::int64_t start = *startsAtMs;
    if (isAllDay)
        return scheduled(start, true);
    if (start > nowMs && start - nowMs > startingNowLeadMs)
        return scheduled(start, false);
    if (nowMs > start && nowMs - start > startingNowGraceMs)
        return scheduled(start, false);
    return startingNow();
}

std::string_view rawValue(ConsentDenyReason reason) {
    switch (reason) {
        case ConsentDenyReason::perPersonNeverRecord:
            return "perPersonNeverRecord";
        case ConsentDenyReason::globalNeverRecord:
            return "globalNeverRecord";
        case ConsentDenyReason::userDeclined:
            return "userDeclined";
    }
    return "userDeclined";
}

std::optional<ConsentDenyReason> consentDenyReasonFromRawValue(std::string_view raw) {
    for (ConsentDenyReason reason :
         {ConsentDenyReason::perPersonNeverRecord, ConsentDenyReason::globalNeverRecord,
          ConsentDenyReason::userDeclined}) {
        if (rawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

ConsentAskContext ConsentAskContext::fromEvent(const ResolvedMeetingEvent& event,
                                               std::int64_t nowMs,
                                               std::int64_t attendeesWithNeverRule,
                                               std::int64_t totalAttendees) {
    return ConsentAskContext{
        event.title, attendeesWithNeverRule, totalAttendees,
        ConsentPromptTiming::classify(event.startsAtMs, event.isAllDay, nowMs)};
}

}  // namespace TembraCore
