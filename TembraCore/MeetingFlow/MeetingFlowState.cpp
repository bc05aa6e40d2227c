#include "TembraCore/MeetingFlow/MeetingFlowState.h"

#include <array>
#include <bitset>

namespace TembraCore {

CalendarEventRef CalendarEventRef::fromRecord(const std::string& localId,
                                              const std::optional<std::string>& sourceSub,
                                              const std::optional<std::string>& sourceEventId) {
    if (sourceEventId)
        return {std::nullopt, sourceSub, sourceEventId};
    return local(localId);
}

const MeetingSession& MeetingSession::placeholder() {
    static const MeetingSession session{
        TranscriptionId{}, "", "", CaptureMode::micOnly, 0, 0, MeetingOrigin::quickRecord()};
    return session;
}

std::string_view label(MeetingFlowError error) {
    switch (error) {
        case MeetingFlowError::summaryFailed:
            return "summaryFailed";
        case MeetingFlowError::summaryTooLong:
            return "summaryTooLong";
        case MeetingFlowError::captureFailed:
            return "captureFailed";
        case MeetingFlowError::sessionCreateFailed:
            return "sessionCreateFailed";
        case MeetingFlowError::inconsistentState:
            return "inconsistentState";
    }
    return "inconsistentState";
}

bool isSummaryRetryable(MeetingFlowError error) {
    return error == MeetingFlowError::summaryFailed || error == MeetingFlowError::inconsistentState;
}

MeetingSessionStartError::MeetingSessionStartError(Kind kind)
    : std::runtime_error(kind == Kind::captureFailed
                             ? "MeetingSessionStartError.captureFailed"
                             : "MeetingSessionStartError.sessionCreateFailed"),
      kind_(kind) {}

std::string_view rawValue(BackgroundCapturePosture posture) {
    return posture == BackgroundCapturePosture::continues ? "continues" : "endsWhenBackgrounded";
}

std::optional<BackgroundCapturePosture> backgroundCapturePostureFromRawValue(std::string_view raw) {
    if (raw == "continues")
        return BackgroundCapturePosture::continues;
    if (raw == "endsWhenBackgrounded")
        return BackgroundCapturePosture::endsWhenBackgrounded;
    return std::nullopt;
}

std::string SystemPauseSignal::logLabel() const {
    if (const auto* thermal = std::get_if<Thermal>(&value))
        return "thermal(" + std::string(rawValue(thermal->state)) + ")";
    return "transcriptionFailing";
}

namespace meeting_flow_state_detail {

constexpr std::array<std::string_view, MeetingFlowState::kindCount> kindNames = {
    "idle",        "validating", "preflightFailed", "recording",      "paused",       "stopping",
    "summarizing", "completed",  "error",           "recoveryPrompt", "consentDenied"};

}  // namespace meeting_flow_state_detail

std::string MeetingFlowState::logLabel() const {
    std::string text(meeting_flow_state_detail::kindNames[value.index()]);
    if (const auto* error = std::get_if<Error>(&value))
        return text + "(" + std::string(label(error->error)) + ")";
    if (const auto* denied = std::get_if<ConsentDenied>(&value))
        return text + "(" + std::string(rawValue(denied->reason)) + ")";
    return text;
}

bool MeetingFlowState::isInFlight() const {
    return isCaptureInFlight() || is(Kind::summarizing);
}

bool MeetingFlowState::isCaptureInFlight() const {
    return is(Kind::validating) || is(Kind::recording) || is(Kind::paused) || is(Kind::stopping);
}

std::optional<MeetingSession> MeetingFlowState::session() const {
    if (const auto* s = std::get_if<Recording>(&value))
        return s->session;
    if (const auto* s = std::get_if<Paused>(&value))
        return s->session;
    if (const auto* s = std::get_if<Stopping>(&value))
        return s->session;
    if (const auto* s = std::get_if<Summarizing>(&value))
        return s->session;
    return std::nullopt;
}

std::optional<TranscriptionId> MeetingFlowState::liveTranscriptionId() const {
    if (const auto* s = std::get_if<Recording>(&value))
        return s->session.transcriptionId;
    if (const auto* s = std::get_if<Paused>(&value))
        return s->session.transcriptionId;
    return std::nullopt;
}

std::optional<RecoveryAction> MeetingFlowState::recoveryAction() const {
    if (const auto* prompt = std::get_if<RecoveryPrompt>(&value))
        return prompt->action;
    return std::nullopt;
}

namespace meeting_flow_state_detail {

constexpr std::array<MeetingFlowPhase, 5> allPhases = {
    MeetingFlowPhase::idle, MeetingFlowPhase::starting, MeetingFlowPhase::recording,
    MeetingFlowPhase::paused, MeetingFlowPhase::finishing};

}  // namespace meeting_flow_state_detail

std::string_view rawValue(MeetingFlowPhase phase) {
    switch (phase) {
        case MeetingFlowPhase::idle:
            return "idle";
        case MeetingFlowPhase::starting:
            return "starting";
        case MeetingFlowPhase::recording:
            return "recording";
        case MeetingFlowPhase::paused:
            return "paused";
        case MeetingFlowPhase::finishing:
            return "finishing";
    }
    return "idle";
}

std::optional<MeetingFlowPhase> meetingFlowPhaseFromRawValue(std::string_view raw) {
    for (MeetingFlowPhase phase : meeting_flow_state_detail::allPhases) {
        if (rawValue(phase) == raw)
            return phase;
    }
    return std::nullopt;
}

MeetingFlowPhase phaseOf(const MeetingFlowState& state) {
    using Kind = MeetingFlowState::Kind;
    switch (state.kind()) {
        case Kind::validating:
            return MeetingFlowPhase::starting;
        case Kind::recording:
            return MeetingFlowPhase::recording;
        case Kind::paused:
            return MeetingFlowPhase::paused;
        case Kind::stopping:
        case Kind::summarizing:
            return MeetingFlowPhase::finishing;
        default:
            return MeetingFlowPhase::idle;
    }
}

std::optional<PauseReason> pauseReasonFromRawValue(std::string_view raw) {
    for (PauseReason reason : {PauseReason::user, PauseReason::interruption, PauseReason::thermal,
                               PauseReason::transcriptionFailed}) {
        if (rawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

std::string_view rawValue(HandoffStage stage) {
    switch (stage) {
        case HandoffStage::live:
            return "live";
        case HandoffStage::transitioning:
            return "transitioning";
        case HandoffStage::summary:
            return "summary";
    }
    return "live";
}

std::string_view rawValue(StopStage stage) {
    switch (stage) {
        case StopStage::captureStop:
            return "capture-stop";
        case StopStage::drain:
            return "drain";
        case StopStage::finalize:
            return "finalize";
        case StopStage::summaryGate:
            return "summary-gate";
    }
    return "drain";
}

namespace StopStageLog {

std::string_view rawValue(Outcome outcome) {
    return outcome == Outcome::ok ? "ok" : "failed";
}

std::string_view rawValue(Reason reason) {
    switch (reason) {
        case Reason::drainDeadline:
            return "drainDeadline";
        case Reason::persistFailed:
            return "persistFailed";
        case Reason::rowMissing:
            return "rowMissing";
        case Reason::writeFailed:
            return "writeFailed";
    }
    return "writeFailed";
}

std::string line(StopStage stage, Outcome outcome, const Counts& counts,
                 std::optional<Reason> reason) {
    std::string text = "stop stage=" + std::string(TembraCore::rawValue(stage)) + " " +
                       std::string(rawValue(outcome));
    auto count = [&](const char* name, const std::optional<std::int64_t>& value) {
        if (value)
            text += " " + std::string(name) + "=" + std::to_string(*value);
    };
    count("channels", counts.channels);
    count("segments", counts.segments);
    count("late", counts.late);
    if (reason)
        text += " reason=" + std::string(rawValue(*reason));
    return text;
}

std::string summaryGateLine(const SummaryOutcome& outcome) {
    const std::string head = "stop stage=summary-gate ";
    if (std::holds_alternative<SummaryOutcome::Completed>(outcome.value))
        return head + "ok reason=completed";
    if (const auto* failed = std::get_if<SummaryOutcome::Failed>(&outcome.value))
        return head + "failed reason=" + std::string(TembraCore::rawValue(failed->error.cause));
    if (const auto* none = std::get_if<SummaryOutcome::Unavailable>(&outcome.value))
        return head + "failed reason=" + std::string(TembraCore::rawValue(none->reason));
    return head + "failed reason=capReached";
}

}  // namespace StopStageLog

namespace TransitionValidator {

namespace {

using Kind = MeetingFlowState::Kind;
using Targets = std::bitset<MeetingFlowState::kindCount>;

Targets targets(std::initializer_list<Kind> kinds) {
    Targets set;
    for (Kind kind : kinds)
        set.set(static_cast<std::size_t>(kind));
    return set;
}

const std::array<Targets, MeetingFlowState::kindCount>& table() {
    static const std::array<Targets, MeetingFlowState::kindCount> edges = {
        // idle
        targets({Kind::validating, Kind::recoveryPrompt}),
        // validating: `idle` is where a start cancelled by a stop or a sign-out returns.
        targets({Kind::preflightFailed, Kind::recording, Kind::consentDenied, Kind::error,
                 Kind::recoveryPrompt, Kind::idle}),
        // preflightFailed
        targets({Kind::idle, Kind::validating}),
        // recording
        targets({Kind::paused, Kind::stopping, Kind::error, Kind::idle}),
        // paused
        targets({Kind::recording, Kind::stopping, Kind::error, Kind::idle}),
        // stopping
        targets({Kind::summarizing, Kind::error}),
        // summarizing
        targets({Kind::completed, Kind::error}),
        // completed
        targets({Kind::idle}),
        // error
        targets({Kind::summarizing, Kind::completed, Kind::idle}),
        // recoveryPrompt
        targets({Kind::summarizing, Kind::completed, Kind::idle}),
        // consentDenied
        targets({Kind::idle}),
    };
    return edges;
}

MeetingFlowState representative(Kind kind) {
    const MeetingSession& placeholder = MeetingSession::placeholder();
    switch (kind) {
        case Kind::idle:
            return MeetingFlowState::idle();
        case Kind::validating:
            return MeetingFlowState::validating();
        case Kind::preflightFailed:
            return MeetingFlowState::preflightFailed(PreflightResult{});
        case Kind::recording:
            return MeetingFlowState::recording(placeholder);
        case Kind::paused:
            return MeetingFlowState::paused(placeholder);
        case Kind::stopping:
            return MeetingFlowState::stopping(placeholder);
        case Kind::summarizing:
            return MeetingFlowState::summarizing(placeholder);
        case Kind::completed:
            return MeetingFlowState::completed(TranscriptionId{});
        case Kind::error:
            return MeetingFlowState::inconsistent();
        case Kind::recoveryPrompt:
            return MeetingFlowState::recoveryPrompt(RecoveryAction{});
        case Kind::consentDenied:
            return MeetingFlowState::consentDenied(ConsentDenyReason::userDeclined);
    }
    return MeetingFlowState::idle();
}

}  // namespace

bool isLegal(const MeetingFlowState& from, const MeetingFlowState& to) {
    return table()[from.value.index()].test(to.value.index());
}

std::vector<MeetingFlowState> legalTargets(const MeetingFlowState& from) {
    std::vector<MeetingFlowState> states;
    const Targets& set = table()[from.value.index()];
    for (std::size_t k = 0; k < set.size(); ++k) {
        if (set.test(k))
            states.push_back(representative(static_cast<Kind>(k)));
    }
    return states;
}

}  // namespace TransitionValidator

}  // namespace TembraCore
