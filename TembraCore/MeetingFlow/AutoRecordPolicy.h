#pragma once

// Whether meeting detection should prompt, count down to a recording, offer a hand-over, or do
// nothing; the detection notice's state, snoozes and the evaluation cadence. Plain values and
// pure functions; times are milliseconds since 1970, passed in.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Calendar/CalendarSourceKey.h"
#include "TembraCore/MeetingFlow/MeetingAppSignals.h"
#include "TembraCore/MeetingFlow/MeetingDetectionPreferences.h"

namespace TembraCore {

struct CalendarEvent;

enum class CalendarSelfResponse { accepted, declined, tentative, pending, unknown };
std::string_view rawValue(CalendarSelfResponse response);
std::optional<CalendarSelfResponse> calendarSelfResponseFromRawValue(std::string_view raw);
// An attendee's response status: "needsAction" is `pending`; anything unknown is `unknown`.
CalendarSelfResponse calendarSelfResponse(const std::optional<std::string>& responseStatus);

struct MeetingCandidateFacts {
    CalendarSelfResponse selfResponse = CalendarSelfResponse::unknown;
    bool hasNonSelfAttendees = false;
    bool hasMeetingLink = false;

    static MeetingCandidateFacts unknown() { return {}; }
    // From the stored attendees, join link and location; the description is not read.
    static MeetingCandidateFacts fromEvent(const CalendarEvent& event);
    bool operator==(const MeetingCandidateFacts&) const = default;
};

// One calendar event as read for detection and reminders.
struct UpcomingEvent {
    std::string id;
    std::string title;
    std::int64_t startsAtMs = 0;           // ms since 1970
    std::optional<std::int64_t> endsAtMs;  // ms since 1970
    bool isAllDay = false;
    std::optional<std::vector<int>> reminderLeadsMinutes;
    MeetingCandidateFacts candidateFacts;
    std::optional<CalendarSourceKey> sourceKey;

    bool operator==(const UpcomingEvent&) const = default;
};

struct AutoRecordSubject {
    enum class Kind { calendar, signal };
    Kind kind = Kind::calendar;
    std::string value;  // the event id for `calendar`, the bundle identifier for `signal`

    static AutoRecordSubject calendar(std::string eventId) {
        return {Kind::calendar, std::move(eventId)};
    }
    static AutoRecordSubject signal(std::string bundleId) {
        return {Kind::signal, std::move(bundleId)};
    }
    std::string snoozeKey() const;

    bool operator==(const AutoRecordSubject&) const = default;
};

struct AutoRecordCandidate {
    AutoRecordSubject subject;
    std::string title;
    std::optional<std::int64_t> startsAtMs;  // none for a signal
    std::int64_t snoozeUntilMs = 0;          // snooze end if the user declines

    bool operator==(const AutoRecordCandidate&) const = default;
};

struct AutoRecordDecision {
    enum class Kind { none, prompt, countdown, handover };
    Kind kind = Kind::none;
    AutoRecordCandidate candidate;  // unused for `none`
    std::int64_t fireAtMs = 0;      // for `countdown` only: when the recording starts

    static AutoRecordDecision none() { return {}; }
    static AutoRecordDecision prompt(AutoRecordCandidate c) {
        return {Kind::prompt, std::move(c), 0};
    }
    static AutoRecordDecision countdown(AutoRecordCandidate c, std::int64_t fireAtMs) {
        return {Kind::countdown, std::move(c), fireAtMs};
    }
    static AutoRecordDecision handover(AutoRecordCandidate c) {
        return {Kind::handover, std::move(c), 0};
    }

    bool operator==(const AutoRecordDecision& other) const;
};

class MeetingDetectionSnoozeLedger {
  public:
    bool isSnoozed(const std::string& key, std::int64_t nowMs) const;
    // Never shortens a snooze.
    void snooze(const std::string& key, std::int64_t untilMs);
    void prune(std::int64_t nowMs);
    bool isEmpty() const { return expiries.empty(); }

    std::map<std::string, std::int64_t> expiries;  // snooze key → expiry, ms since 1970

    bool operator==(const MeetingDetectionSnoozeLedger&) const = default;
};

namespace AutoRecordPolicy {

struct Constants {
    static constexpr std::int64_t preStartWindowMs = 30000;
    static constexpr std::int64_t postStartWindowMs = 600000;
    static constexpr std::int64_t countdownLatenessLimitMs = 60000;
    static constexpr std::int64_t countdownMs = 5000;
    static constexpr std::int64_t signalSnoozeMs = 1800000;
};

struct Input {
    std::vector<UpcomingEvent> events;
    std::int64_t now = 0;  // ms since 1970
    MeetingDetectionMode mode = MeetingDetectionMode::prompt;
    bool isMeetingsModeEnabled = true;
    bool isRecording = false;
    bool isRecordStartSuppressed = false;
    std::set<std::string> armedEventIds;
    std::optional<MeetingSignalCandidate> signal;
    MeetingDetectionSnoozeLedger snoozes;
    std::optional<CalendarSourceKey> inFlightMeeting;
    std::set<std::string> attendedEventIds;
    std::set<std::string> declinedHandoverEventIds;
    std::set<CalendarSourceKey> recordedMeetingKeys;
};

bool qualifies(const UpcomingEvent& event, std::int64_t nowMs);
AutoRecordDecision decide(const Input& input);

}  // namespace AutoRecordPolicy

struct MeetingDetectionSurface {
    enum class Kind { hidden, prompt, countdown, handover, switching };
    Kind kind = Kind::hidden;
    AutoRecordCandidate candidate;  // unused for `hidden`
    std::int64_t fireAtMs = 0;      // for `countdown` only

    static MeetingDetectionSurface hidden() { return {}; }
    static MeetingDetectionSurface switching(AutoRecordCandidate c) {
        return {Kind::switching, std::move(c), 0};
    }
    std::optional<AutoRecordCandidate> currentCandidate() const;
    std::optional<std::int64_t> countdownSecondsRemaining(std::int64_t nowMs) const;
    bool isCountdownDue(std::int64_t nowMs) const;

    bool operator==(const MeetingDetectionSurface& other) const;
};

enum class MeetingDetectionSurfaceRaise { countdown, calendarPrompt, signalPrompt, handover };
std::string_view rawValue(MeetingDetectionSurfaceRaise raise);

namespace MeetingDetectionSurfaceReducer {

MeetingDetectionSurface reduce(const MeetingDetectionSurface& current,
                               const AutoRecordDecision& decision);
std::optional<MeetingDetectionSurfaceRaise> raise(const MeetingDetectionSurface& from,
                                                  const MeetingDetectionSurface& to);

}  // namespace MeetingDetectionSurfaceReducer

namespace MeetingDetectionCadence {

struct Constants {
    static constexpr std::int64_t idleIntervalMs = 60000;
    static constexpr std::int64_t approachIntervalMs = 15000;
    static constexpr std::int64_t imminentIntervalMs = 5000;
    static constexpr std::int64_t approachWindowMs = 600000;
    static constexpr std::int64_t imminentWindowMs = 60000;
};

std::optional<std::int64_t> nextStartOffsetMs(std::span<const UpcomingEvent> events,
                                              std::int64_t nowMs);
std::int64_t intervalMs(std::optional<std::int64_t> untilNextStartMs);

}  // namespace MeetingDetectionCadence

}  // namespace TembraCore
