#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Calendar/RemoteAttendee.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

// One attendee as the consent gate sees it.
struct PersonRef {
    std::optional<std::string> canonicalEmail;
    std::optional<std::string> displayName;

    bool operator==(const PersonRef&) const = default;
};

// The calendar event a recording belongs to.
struct ResolvedMeetingEvent {
    std::string id;  // the local `calendar_events` row
    std::string title;
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;  // absent for a virtual (stand-alone) event
    std::optional<std::string> icalUid;
    std::optional<std::int64_t> startsAtMs;  // ms since 1970 UTC
    bool isAllDay = false;
    std::optional<std::string> organizerEmail;
    std::optional<std::string> language;
    std::optional<std::string> classSessionId;
    std::vector<RemoteAttendee> attendees;

    // Every attendee in order, copied as they are: none dropped, merged or lower-cased.
    std::vector<PersonRef> personRefs() const;
    // What the capture session copies into the new recording row.
    RecordingContext recordingContext() const;

    bool operator==(const ResolvedMeetingEvent&) const = default;
};

// Whether a prompt can say the meeting is starting now.
struct ConsentPromptTiming {
    struct Scheduled {
        std::int64_t startsAtMs = 0;  // ms since 1970 UTC
        bool isAllDay = false;
        bool operator==(const Scheduled&) const = default;
    };
    struct StartingNow {
        bool operator==(const StartingNow&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    // Both ends of the window count as starting now.
    static constexpr std::int64_t startingNowLeadMs = 30'000;
    static constexpr std::int64_t startingNowGraceMs = 600'000;

    std::variant<Scheduled, StartingNow, Unknown> value = Unknown{};

    static ConsentPromptTiming scheduled(std::int64_t startsAtMs, bool isAllDay) {
        return {Scheduled{startsAtMs, isAllDay}};
    }
    static ConsentPromptTiming startingNow() { return {StartingNow{}}; }
    static ConsentPromptTiming unknown() { return {Unknown{}}; }

    // `nowMs`: ms since 1970 UTC.
    static ConsentPromptTiming classify(std::optional<std::int64_t> startsAtMs, bool isAllDay,
                                        std::int64_t nowMs);

    bool operator==(const ConsentPromptTiming&) const = default;
};

enum class ConsentDenyReason { perPersonNeverRecord, globalNeverRecord, userDeclined };

std::string_view rawValue(ConsentDenyReason reason);
std::optional<ConsentDenyReason> consentDenyReasonFromRawValue(std::string_view raw);

// What a consent prompt shows.
struct ConsentAskContext {
    std::string title;
    std::int64_t attendeesWithNeverRule = 0;
    std::int64_t totalAttendees = 0;
    ConsentPromptTiming timing;

    // Title and timing from the event and the clock (`nowMs`: ms since 1970 UTC), the counts as
    // the gate gave them.
    static ConsentAskContext fromEvent(const ResolvedMeetingEvent& event, std::int64_t nowMs,
                                       std::int64_t attendeesWithNeverRule,
                                       std::int64_t totalAttendees);

    bool operator==(const ConsentAskContext&) const = default;
};

// The consent gate's answer.
struct ConsentDecision {
    struct Deny {
        ConsentDenyReason reason = ConsentDenyReason::userDeclined;
        bool operator==(const Deny&) const = default;
    };
    struct Ask {
        ConsentAskContext context;
        bool operator==(const Ask&) const = default;
    };
    struct Allow {
        bool operator==(const Allow&) const = default;
    };

    std::variant<Deny, Ask, Allow> value = Allow{};

    static ConsentDecision deny(ConsentDenyReason reason) { return {Deny{reason}}; }
    static ConsentDecision ask(ConsentAskContext context) { return {Ask{std::move(context)}}; }
    static ConsentDecision allow() { return {Allow{}}; }

    bool operator==(const ConsentDecision&) const = default;
};

}  // namespace TembraCore
