#pragma once

// A wired lecture capture handed to the lecture recording screen: the recording flow of one course
// and class session with its level, feed and interim models, the answer to its consent prompt and
// its summary consent port. The application services are its only producer; copying a binding
// shares the objects, and each capture gets new ones.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraDesignSystem/MeetingFlow/SummaryConsentControlling.h"

namespace TembraCore {
class MeetingFlowCoordinator;
}

namespace TembraDesignSystem {

class AudioSpineModel;
class LiveFeedModel;
class LiveInterimModel;

struct StudentCaptureBinding {
    std::shared_ptr<TembraCore::MeetingFlowCoordinator> coordinator;
    std::shared_ptr<AudioSpineModel> spineModel;
    std::shared_ptr<LiveFeedModel> feedModel;
    std::shared_ptr<LiveInterimModel> interimModel;
    // Receives the user's answer to this capture's recording-consent prompt; main thread. Empty:
    // absent.
    std::function<Async::Task<void>(bool granted)> onConsentResolved;
    std::shared_ptr<SummaryConsentControlling> summaryConsentControls;  // null: absent
};

// Wires a capture for a course id and a class session id; answers none when it cannot.
using StudentCaptureFactory = std::function<Async::Task<std::optional<StudentCaptureBinding>>(
    std::string courseId, std::string classSessionId)>;

}  // namespace TembraDesignSystem
