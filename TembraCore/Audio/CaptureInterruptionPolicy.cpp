#include "TembraCore/Audio/CaptureInterruptionPolicy.h"

namespace TembraCore::CaptureInterruptionPolicy {

std::string Action::logDescription() const {
    switch (kind) {
        case Kind::resume:
            return "resume";
        case Kind::none:
            return "none";
        case Kind::flushThenPause:
            return "flushThenPause(" + std::string(rawValue(reason)) + ")";
    }
    return {};
}

Action decide(const CaptureInterruptionEvent& event, const FlowFact& flow, bool isBackground,
              bool allowsBackgroundResume) {
    using Event = CaptureInterruptionEvent::Kind;
    const bool mayResume = flow == FlowFact::paused(PauseReason::interruption) &&
                           (!isBackground || allowsBackgroundResume);
    switch (event.kind) {
        case Event::began:
        case Event::becameInactive:
        case Event::mediaServicesReset:
        case Event::activationRefused:
            return flow.kind == FlowFact::Kind::recording
                       ? Action::flushThenPause(PauseReason::interruption)
                       : Action::none();
        case Event::ended:
            return event.shouldResume == true && mayResume ? Action::resume() : Action::none();
        case Event::resumptionRecommended:
            return event.recommendation ==
                               CaptureInterruptionEvent::ResumptionRecommendation::shouldResume &&
                           mayResume
                       ? Action::resume()
                       : Action::none();
    }
    return Action::none();
}

}  // namespace TembraCore::CaptureInterruptionPolicy
