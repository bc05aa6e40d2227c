#pragma once

#include <string>

#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Audio/PauseReason.h"

namespace TembraCore {

// What the meeting flow does when the microphone reports an audio-session interruption. Only a
// pause the interruption caused is ever lifted by its end, and never in the background unless the
// caller allows it.
namespace CaptureInterruptionPolicy {

struct FlowFact {
    enum class Kind { paused, recording, other };
    Kind kind = Kind::other;
    PauseReason reason = PauseReason::user;  // for `paused`

    static FlowFact paused(PauseReason reason) { return {Kind::paused, reason}; }
    static FlowFact recording() { return {Kind::recording, PauseReason::user}; }
    static FlowFact other() { return {Kind::other, PauseReason::user}; }

    bool operator==(const FlowFact& o) const {
        return kind == o.kind && (kind != Kind::paused || reason == o.reason);
    }
};

struct Action {
    enum class Kind { flushThenPause, resume, none };
    Kind kind = Kind::none;
    PauseReason reason = PauseReason::interruption;  // for `flushThenPause`

    static Action flushThenPause(PauseReason reason) { return {Kind::flushThenPause, reason}; }
    static Action resume() { return {Kind::resume, PauseReason::interruption}; }
    static Action none() { return {Kind::none, PauseReason::interruption}; }

    // "resume", "none" or "flushThenPause(<reason>)".
    std::string logDescription() const;

    bool operator==(const Action& o) const {
        return kind == o.kind && (kind != Kind::flushThenPause || reason == o.reason);
    }
};

Action decide(const CaptureInterruptionEvent& event, const FlowFact& flow, bool isBackground,
              bool allowsBackgroundResume);

}  // namespace CaptureInterruptionPolicy

}  // namespace TembraCore
