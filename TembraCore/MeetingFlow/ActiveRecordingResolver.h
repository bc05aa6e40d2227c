#pragma once

// Which flow application-wide controls act on: the lecture flow while it records, else the
// meeting flow. Main actor only.

#include <optional>

#include "Platform/Async/Task.h"
#include "TembraCore/MeetingFlow/MeetingFlowCoordinator.h"

namespace TembraCore {

namespace ActiveRecordingResolver {

struct Target {
    MeetingFlowCoordinator* coordinator = nullptr;  // not owned
    bool isLecture = false;
    bool operator==(const Target&) const = default;
};

enum class InFlightOwner { student, meeting };

std::optional<Target> target(MeetingFlowCoordinator* student, MeetingFlowCoordinator* meeting);
MeetingFlowCoordinator* coordinator(MeetingFlowCoordinator* student,
                                    MeetingFlowCoordinator* meeting);
std::optional<InFlightOwner> inFlightOwner(const std::optional<MeetingFlowState>& studentState,
                                           const std::optional<MeetingFlowState>& meetingState);
MeetingFlowCoordinator* inFlightCoordinator(MeetingFlowCoordinator* student,
                                            MeetingFlowCoordinator* meeting);
// Resumes the chosen flow when paused, else asks it to pause for the user. Hops to the main
// actor first; the coordinators must outlive the call.
Async::Task<void> togglePause(MeetingFlowCoordinator* student, MeetingFlowCoordinator* meeting);

}  // namespace ActiveRecordingResolver

}  // namespace TembraCore
