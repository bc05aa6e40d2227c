#include "TembraCore/MeetingFlow/ActiveRecordingResolver.h"

#include "Platform/Async/Actor.h"

namespace TembraCore {

namespace ActiveRecordingResolver {

std::optional<Target> target(MeetingFlowCoordinator* student, MeetingFlowCoordinator* meeting) {
    if (student && student->status().isRecording)
        return Target{student, true};
    if (meeting)
        return Target{meeting, false};
    return std::nullopt;
}

MeetingFlowCoordinator* coordinator(MeetingFlowCoordinator* student,
                                    MeetingFlowCoordinator* meeting) {
    const auto chosen = target(student, meeting);
    return chosen ? chosen->coordinator : nullptr;
}

std::optional<InFlightOwner> inFlightOwner(const std::optional<MeetingFlowState>& studentState,
                                           const std::optional<MeetingFlowState>& meetingState) {
    if (studentState && studentState->isInFlight())
        return InFlightOwner::student;
    if (meetingState && meetingState->isInFlight())
        return InFlightOwner::meeting;
    return std::nullopt;
}

MeetingFlowCoordinator* inFlightCoordinator(MeetingFlowCoordinator* student,
                                            MeetingFlowCoordinator* meeting) {
    std::optional<MeetingFlowState> studentState;
    std::optional<MeetingFlowState> meetingState;
    if (student)
        studentState = student->flowState();
    if (meeting)
        meetingState = meeting->flowState();
    const auto owner = inFlightOwner(studentState, meetingState);
    if (!owner)
        return nullptr;
    return *owner == InFlightOwner::student ? student : meeting;
}

Async::Task<void> togglePause(MeetingFlowCoordinator* student, MeetingFlowCoordinator* meeting) {
    co_await Async::enterMainActor();
    MeetingFlowCoordinator* chosen = coordinator(student, meeting);
    if (!chosen)
        co_return;
    const bool paused = chosen->status().isPaused;
    if (paused)
        co_await chosen->resumeMeeting();
    else
        co_await chosen->pauseMeeting(PauseReason::user);
}

}  // namespace ActiveRecordingResolver

}  // namespace TembraCore
