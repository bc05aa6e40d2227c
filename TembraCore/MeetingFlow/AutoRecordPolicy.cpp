#include "TembraCore/MeetingFlow/AutoRecordPolicy.h"

#include <algorithm>
#include <cctype>

#include "TembraCore/Calendar/RemoteAttendeeJSON.h"
#include "TembraCore/Models/CalendarRecords.h"

namespace TembraCore {

std::string_view rawValue(CalendarSelfResponse response) {
    switch (response) {
        case CalendarSelfResponse::accepted:
            return "accepted";
        case CalendarSelfResponse::declined:
            return "declined";
        case CalendarSelfResponse::tentative:
            return "tentative";
        case CalendarSelfResponse::pending:
            return "pending";
        case CalendarSelfResponse::unknown:
            return "unknown";
    }
    return "unknown";
}

std::optional<CalendarSelfResponse> calendarSelfResponseFromRawValue(std::string_view raw) {
    for (auto r : {CalendarSelfResponse::accepted, CalendarSelfResponse::declined,
                   CalendarSelfResponse::tentative, CalendarSelfResponse::pending,
                   CalendarSelfResponse::unknown}) {
        if (rawValue(r) == raw)
            return r;
    }
    return std::nullopt;
}

CalendarSelfResponse calendarSelfResponse(const std::optional<std::string>& responseStatus) {
    if (!responseStatus)
        return CalendarSelfResponse::unknown;
    if (*responseStatus == "accepted")
        return CalendarSelfResponse::accepted;
    if (*responseStatus == "declined")
        return CalendarSelfResponse::declined;
    if (*responseStatus == "tentative")
        return CalendarSelfResponse::tentative;
    if (*responseStatus == "needsAction")
        return CalendarSelfResponse::pending;
    return CalendarSelfResponse::unknown;
}

MeetingCandidateFacts MeetingCandidateFacts::fromEvent(const CalendarEvent& event) {
    MeetingCandidateFacts facts;
    // Unreadable or oversized attendee text reads as no attendees.
    const std::vector<RemoteAttendee> attendees = decodeAttendeesJSON(event.attendeesJson);
    const auto self = std::find_if(attendees.begin(), attendees.end(),
                                   [](const RemoteAttendee& a) { return a.isSelf; });
    if (self != attendees.end())
        facts.selfResponse = calendarSelfResponse(self->responseStatus);
    facts.hasNonSelfAttendees = std::any_of(attendees.begin(), attendees.end(),
                                            [](const RemoteAttendee& a) { return !a.isSelf; });
    const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
    if (event.conferenceJoinUrl &&
        !std::all_of(event.conferenceJoinUrl->begin(), event.conferenceJoinUrl->end(), blank)) {
        facts.hasMeetingLink = true;
    } else if (event.location) {
        std::string lower = *event.location;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        facts.hasMeetingLink = lower.find("https://") != std::string::npos ||
                               lower.find("http://") != std::string::npos;
    }
    return facts;
}

std::string AutoRecordSubject::snoozeKey() const {
    return (kind == Kind::calendar ? "event:" : "app:") + value;
}

bool AutoRecordDecision::operator==(const AutoRecordDecision& other) const {
    if (kind != other.kind)
        return false;
    if (kind == Kind::none)
        return true;
    return candidate == other.candidate && (kind != Kind::countdown || fireAtMs == other.fireAtMs);
}

bool MeetingDetectionSnoozeLedger::isSnoozed(const std::string& key, std::int64_t nowMs) const {
    const auto it = expiries.find(key);
    return it != expiries.end() && nowMs < it->second;
}

void MeetingDetectionSnoozeLedger::snooze(const std::string& key, std::int64_t untilMs) {
    auto [it, inserted] = expiries.emplace(key, untilMs);
    if (!inserted && untilMs > it->second)
        it->second = untilMs;
}

void MeetingDetectionSnoozeLedger::prune(std::int64_t nowMs) {
    std::erase_if(expiries, [nowMs](const auto& entry) { return nowMs >= entry.second; });
}

namespace AutoRecordPolicy {

bool qualifies(const UpcomingEvent& event, std::int64_t nowMs) {
    const MeetingCandidateFacts& f = event.candidateFacts;
    if (event.isAllDay || !(f.hasNonSelfAttendees || f.hasMeetingLink))
        return false;
    if (f.selfResponse == CalendarSelfResponse::declined ||
        f.selfResponse == CalendarSelfResponse::pending)
        return false;
    return event.startsAtMs - Constants::preStartWindowMs <= nowMs &&
           nowMs <= event.startsAtMs + Constants::postStartWindowMs;
}

namespace auto_record_policy_detail {

std::optional<AutoRecordCandidate> calendarCandidate(
    const Input& input, const std::optional<CalendarSourceKey>& excludedKey,
    const std::set<std::string>* excludedIds) {
    const UpcomingEvent* best = nullptr;
    for (const UpcomingEvent& e : input.events) {
        if (!qualifies(e, input.now) || input.armedEventIds.contains(e.id))
            continue;
        if (e.sourceKey && input.recordedMeetingKeys.contains(*e.sourceKey))
            continue;
        if (input.snoozes.isSnoozed("event:" + e.id, input.now))
            continue;
        if (excludedKey && e.sourceKey && *e.sourceKey == *excludedKey)
            continue;
        if (excludedIds && excludedIds->contains(e.id))
            continue;
        if (!best || e.startsAtMs < best->startsAtMs ||
            (e.startsAtMs == best->startsAtMs && e.id < best->id))
            best = &e;
    }
    if (!best)
        return std::nullopt;
    return AutoRecordCandidate{
        AutoRecordSubject::calendar(best->id), best->title, best->startsAtMs,
        best->endsAtMs.value_or(best->startsAtMs + Constants::postStartWindowMs)};
}

AutoRecordDecision calendarDecision(const Input& input, AutoRecordCandidate candidate) {
    if (input.mode != MeetingDetectionMode::autoStart || !candidate.startsAtMs)
        return AutoRecordDecision::prompt(std::move(candidate));
    const bool attended = input.attendedEventIds.contains(candidate.subject.value);
    if (!attended && *candidate.startsAtMs + Constants::countdownLatenessLimitMs < input.now)
        return AutoRecordDecision::prompt(std::move(candidate));
    return AutoRecordDecision::countdown(std::move(candidate), input.now + Constants::countdownMs);
}

}  // namespace auto_record_policy_detail

AutoRecordDecision decide(const Input& input) {
    namespace d = auto_record_policy_detail;
    if (input.mode == MeetingDetectionMode::off || !input.isMeetingsModeEnabled ||
        input.isRecordStartSuppressed)
        return AutoRecordDecision::none();
    if (input.isRecording) {
        if (!input.inFlightMeeting)
            return AutoRecordDecision::none();
        auto c =
            d::calendarCandidate(input, input.inFlightMeeting, &input.declinedHandoverEventIds);
        return c ? AutoRecordDecision::handover(std::move(*c)) : AutoRecordDecision::none();
    }
    bool anyQualifies = false;
    for (const UpcomingEvent& e : input.events)
        anyQualifies = anyQualifies || qualifies(e, input.now);
    if (anyQualifies) {
        // While an event qualifies the app signal is not consulted, even if that event is held.
        auto c = d::calendarCandidate(input, std::nullopt, nullptr);
        return c ? d::calendarDecision(input, std::move(*c)) : AutoRecordDecision::none();
    }
    if (!input.signal)
        return AutoRecordDecision::none();
    AutoRecordSubject subject = AutoRecordSubject::signal(input.signal->bundleId);
    if (input.snoozes.isSnoozed(subject.snoozeKey(), input.now))
        return AutoRecordDecision::none();
    return AutoRecordDecision::prompt({std::move(subject), input.signal->displayName, std::nullopt,
                                       input.now + Constants::signalSnoozeMs});
}

}  // namespace AutoRecordPolicy

std::optional<AutoRecordCandidate> MeetingDetectionSurface::currentCandidate() const {
    if (kind == Kind::hidden)
        return std::nullopt;
    return candidate;
}

std::optional<std::int64_t> MeetingDetectionSurface::countdownSecondsRemaining(
    std::int64_t nowMs) const {
    if (kind != Kind::countdown)
        return std::nullopt;
    const std::int64_t padded = fireAtMs - nowMs + 999;
    return padded < 0 ? 0 : padded / 1000;
}

bool MeetingDetectionSurface::isCountdownDue(std::int64_t nowMs) const {
    return kind == Kind::countdown && nowMs >= fireAtMs;
}

bool MeetingDetectionSurface::operator==(const MeetingDetectionSurface& other) const {
    if (kind != other.kind)
        return false;
    if (kind == Kind::hidden)
        return true;
    return candidate == other.candidate && (kind != Kind::countdown || fireAtMs == other.fireAtMs);
}

std::string_view rawValue(MeetingDetectionSurfaceRaise raise) {
    switch (raise) {
        case MeetingDetectionSurfaceRaise::countdown:
            return "countdown";
        case MeetingDetectionSurfaceRaise::calendarPrompt:
            return "calendarPrompt";
        case MeetingDetectionSurfaceRaise::signalPrompt:
            return "signalPrompt";
        case MeetingDetectionSurfaceRaise::handover:
            return "handover";
    }
    return "countdown";
}

namespace MeetingDetectionSurfaceReducer {

MeetingDetectionSurface reduce(const MeetingDetectionSurface& current,
                               const AutoRecordDecision& decision) {
    using S = MeetingDetectionSurface::Kind;
    using Dk = AutoRecordDecision::Kind;
    // Only the monitor leaves `switching`.
    if (current.kind == S::switching)
        return current;
    const bool sameSubject =
        current.kind != S::hidden && current.candidate.subject == decision.candidate.subject;
    switch (decision.kind) {
        case Dk::none:
            return MeetingDetectionSurface::hidden();
        case Dk::prompt:
            // A running countdown survives a prompt for its own subject.
            if (current.kind == S::countdown && sameSubject)
                return current;
            return {S::prompt, decision.candidate, 0};
        case Dk::countdown:
            if (current.kind == S::countdown && sameSubject)
                return current;
            return {S::countdown, decision.candidate, decision.fireAtMs};
        case Dk::handover:
            if (current.kind == S::handover && sameSubject)
                return current;
            return {S::handover, decision.candidate, 0};
    }
    return current;
}

std::optional<MeetingDetectionSurfaceRaise> raise(const MeetingDetectionSurface& from,
                                                  const MeetingDetectionSurface& to) {
    using S = MeetingDetectionSurface::Kind;
    if (from == to || to.kind == S::switching || to.kind == S::hidden)
        return std::nullopt;
    switch (to.kind) {
        case S::prompt:
            return to.candidate.subject.kind == AutoRecordSubject::Kind::signal
                       ? MeetingDetectionSurfaceRaise::signalPrompt
                       : MeetingDetectionSurfaceRaise::calendarPrompt;
        case S::countdown:
            return MeetingDetectionSurfaceRaise::countdown;
        case S::handover:
            return MeetingDetectionSurfaceRaise::handover;
        default:
            return std::nullopt;
    }
}

}  // namespace MeetingDetectionSurfaceReducer

namespace MeetingDetectionCadence {

std::optional<std::int64_t> nextStartOffsetMs(std::span<const UpcomingEvent> events,
                                              std::int64_t nowMs) {
    std::optional<std::int64_t> best;
    for (const UpcomingEvent& e : events) {
        if (e.isAllDay || e.startsAtMs + AutoRecordPolicy::Constants::postStartWindowMs < nowMs)
            continue;
        const std::int64_t offset = e.startsAtMs - nowMs;
        if (!best || offset < *best)
            best = offset;
    }
    return best;
}

std::int64_t intervalMs(std::optional<std::int64_t> untilNextStartMs) {
    if (!untilNextStartMs)
        return Constants::idleIntervalMs;
    if (*untilNextStartMs <= Constants::imminentWindowMs)
        return Constants::imminentIntervalMs;
    if (*untilNextStartMs <= Constants::approachWindowMs)
        return Constants::approachIntervalMs;
    return Constants::idleIntervalMs;
}

}  // namespace MeetingDetectionCadence

}  // namespace TembraCore
