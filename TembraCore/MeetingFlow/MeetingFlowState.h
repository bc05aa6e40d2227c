#pragma once

// The values of the meeting flow's state machine and the pure rules over them.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Audio/PauseReason.h"
#include "TembraCore/MeetingFlow/MeetingFlowRecords.h"
#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraCore/Transcription/ThermalState.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

// A calendar event that may or may not exist locally yet.
struct CalendarEventRef {
    std::optional<std::string> localId;  // id of the local `calendar_events` row
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;

    static CalendarEventRef local(std::string localId) { return {std::move(localId), {}, {}}; }
    static CalendarEventRef sourceKey(std::string sourceSub, std::string sourceEventId) {
        return {std::nullopt, std::move(sourceSub), std::move(sourceEventId)};
    }
    // A record with a source event id is named by its source key, else by its local row.
    static CalendarEventRef fromRecord(const std::string& localId,
                                       const std::optional<std::string>& sourceSub,
                                       const std::optional<std::string>& sourceEventId);

    bool hasSourceKey() const { return sourceSub.has_value() && sourceEventId.has_value(); }
    bool operator==(const CalendarEventRef&) const = default;
};

// How a recording was requested.
struct MeetingOrigin {
    struct CalendarEvent {
        CalendarEventRef ref;
        bool operator==(const CalendarEvent&) const = default;
    };
    struct QuickRecord {
        std::optional<std::string> title;
        bool operator==(const QuickRecord&) const = default;
    };

    std::variant<CalendarEvent, QuickRecord> value = QuickRecord{};

    static MeetingOrigin calendarEvent(CalendarEventRef ref) { return {CalendarEvent{ref}}; }
    static MeetingOrigin quickRecord(std::optional<std::string> title = std::nullopt) {
        return {QuickRecord{std::move(title)}};
    }
    bool operator==(const MeetingOrigin&) const = default;
};

// The recording in progress.
struct MeetingSession {
    TranscriptionId transcriptionId;
    std::string eventId;  // the local `calendar_events` row
    std::string title;
    CaptureMode captureMode = CaptureMode::micOnly;
    std::int64_t participantCount = 0;
    std::int64_t startedAtMs = 0;  // ms since 1970 UTC
    MeetingOrigin origin;

    static const MeetingSession& placeholder();
    bool operator==(const MeetingSession&) const = default;
};

enum class MeetingFlowError {
    summaryFailed,
    summaryTooLong,
    captureFailed,
    sessionCreateFailed,
    inconsistentState
};
std::string_view label(MeetingFlowError error);
bool isSummaryRetryable(MeetingFlowError error);

// Thrown by the session's begin and by event resolution when a start must be abandoned.
class MeetingSessionStartError : public std::runtime_error {
  public:
    enum class Kind { captureFailed, sessionCreateFailed };
    explicit MeetingSessionStartError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct RecoveryAction {
    TranscriptionId transcriptionId;
    std::string title;
    bool operator==(const RecoveryAction&) const = default;
};

enum class BackgroundCapturePosture { endsWhenBackgrounded, continues };
std::string_view rawValue(BackgroundCapturePosture posture);
std::optional<BackgroundCapturePosture> backgroundCapturePostureFromRawValue(std::string_view raw);

// What a running capture reports when the machine is hot or transcription keeps failing.
struct SystemPauseSignal {
    struct Thermal {
        ThermalState state = ThermalState::nominal;
        bool operator==(const Thermal&) const = default;
    };
    struct TranscriptionFailing {
        bool operator==(const TranscriptionFailing&) const = default;
    };
    std::variant<Thermal, TranscriptionFailing> value = Thermal{};

    static SystemPauseSignal thermal(ThermalState state) { return {Thermal{state}}; }
    static SystemPauseSignal transcriptionFailing() { return {TranscriptionFailing{}}; }

    // "transcriptionFailing" or "thermal(<state>)".
    std::string logLabel() const;
    bool operator==(const SystemPauseSignal&) const = default;
};

// The flow's state; the alternatives stand in declaration order, so `index()` is the kind.
struct MeetingFlowState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Validating {
        bool operator==(const Validating&) const = default;
    };
    struct PreflightFailed {
        PreflightResult result;
        bool operator==(const PreflightFailed&) const = default;
    };
    struct Recording {
        MeetingSession session;
        bool operator==(const Recording&) const = default;
    };
    struct Paused {
        MeetingSession session;
        bool operator==(const Paused&) const = default;
    };
    struct Stopping {
        MeetingSession session;
        bool operator==(const Stopping&) const = default;
    };
    struct Summarizing {
        MeetingSession session;
        bool operator==(const Summarizing&) const = default;
    };
    struct Completed {
        TranscriptionId transcriptionId;
        bool operator==(const Completed&) const = default;
    };
    struct Error {
        MeetingFlowError error = MeetingFlowError::inconsistentState;
        bool operator==(const Error&) const = default;
    };
    struct RecoveryPrompt {
        RecoveryAction action;
        bool operator==(const RecoveryPrompt&) const = default;
    };
    struct ConsentDenied {
        ConsentDenyReason reason = ConsentDenyReason::userDeclined;
        bool operator==(const ConsentDenied&) const = default;
    };

    enum class Kind {
        idle,
        validating,
        preflightFailed,
        recording,
        paused,
        stopping,
        summarizing,
        completed,
        error,
        recoveryPrompt,
        consentDenied
    };
    static constexpr int kindCount = 11;

    std::variant<Idle, Validating, PreflightFailed, Recording, Paused, Stopping, Summarizing,
                 Completed, Error, RecoveryPrompt, ConsentDenied>
        value = Idle{};

    static MeetingFlowState idle() { return {Idle{}}; }
    static MeetingFlowState validating() { return {Validating{}}; }
    static MeetingFlowState preflightFailed(PreflightResult r) { return {PreflightFailed{r}}; }
    static MeetingFlowState recording(MeetingSession s) { return {Recording{std::move(s)}}; }
    static MeetingFlowState paused(MeetingSession s) { return {Paused{std::move(s)}}; }
    static MeetingFlowState stopping(MeetingSession s) { return {Stopping{std::move(s)}}; }
    static MeetingFlowState summarizing(MeetingSession s) { return {Summarizing{std::move(s)}}; }
    static MeetingFlowState completed(TranscriptionId id) { return {Completed{std::move(id)}}; }
    static MeetingFlowState error(MeetingFlowError e) { return {Error{e}}; }
    static MeetingFlowState recoveryPrompt(RecoveryAction a) { return {RecoveryPrompt{a}}; }
    static MeetingFlowState consentDenied(ConsentDenyReason r) { return {ConsentDenied{r}}; }
    // Where the coordinator goes after an edge the validator refused.
    static MeetingFlowState inconsistent() { return error(MeetingFlowError::inconsistentState); }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool is(Kind k) const { return kind() == k; }

    // The case name; errors and denials add their label in parentheses. Never prints a payload
    // beyond that (no titles, no ids).
    std::string logLabel() const;
    bool isInFlight() const;
    bool isCaptureInFlight() const;
    std::optional<MeetingSession> session() const;
    // In `recording` and `paused` only.
    std::optional<TranscriptionId> liveTranscriptionId() const;
    std::optional<RecoveryAction> recoveryAction() const;

    bool operator==(const MeetingFlowState&) const = default;
};

enum class MeetingFlowPhase { idle, starting, recording, paused, finishing };
std::string_view rawValue(MeetingFlowPhase phase);
std::optional<MeetingFlowPhase> meetingFlowPhaseFromRawValue(std::string_view raw);
MeetingFlowPhase phaseOf(const MeetingFlowState& state);

std::optional<PauseReason> pauseReasonFromRawValue(std::string_view raw);

// The snapshot the screens render from.
struct MeetingFlowStatus {
    bool isRecording = false;
    bool isPaused = false;
    std::optional<PauseReason> pauseReason;
    MeetingFlowPhase phase = MeetingFlowPhase::idle;
    double elapsedSeconds = 0;
    std::optional<std::string> currentTitle;
    std::optional<CaptureMode> captureMode;
    std::int64_t pendingActionItemCount = 0;

    bool operator==(const MeetingFlowStatus&) const = default;
};

enum class HandoffStage { live, transitioning, summary };
std::string_view rawValue(HandoffStage stage);

enum class TeardownReason { terminate, signOut };

enum class StopStage { captureStop, drain, finalize, summaryGate };
std::string_view rawValue(StopStage stage);

namespace StopStageLog {
enum class Outcome { ok, failed };
enum class Reason { drainDeadline, persistFailed, rowMissing, writeFailed };
struct Counts {
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> segments;
    std::optional<std::int64_t> late;
    bool operator==(const Counts&) const = default;
};
std::string_view rawValue(Outcome outcome);
std::string_view rawValue(Reason reason);
std::string line(StopStage stage, Outcome outcome, const Counts& counts,
                 std::optional<Reason> reason = std::nullopt);
std::string summaryGateLine(const SummaryOutcome& outcome);
}  // namespace StopStageLog

namespace TransitionValidator {
bool isLegal(const MeetingFlowState& from, const MeetingFlowState& to);
// One representative state per legal target kind, with fixed payloads.
std::vector<MeetingFlowState> legalTargets(const MeetingFlowState& from);
}  // namespace TransitionValidator

}  // namespace TembraCore
