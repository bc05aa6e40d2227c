#pragma once

// The live desk's extras that the application hands the live screens: the facts of a running
// session, the events up next, the lecture recorder's pop-out and a speaker's glance. Every member
// may be absent (an empty function). Callbacks run on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"

namespace TembraCore {
class MeetingFlowCoordinator;
}

namespace TembraDesignSystem {

class AudioSpineModel;
// The values the live desk's own work defines.
struct LiveSessionFacts;
struct LiveUpNextEvent;
struct DashboardPersonFacts;

struct LiveDeskComposition {
    std::function<Async::Task<std::optional<LiveSessionFacts>>(std::string eventId)> sessionFacts;
    std::function<Async::Task<std::vector<LiveUpNextEvent>>()> upNext;
    std::function<void(std::shared_ptr<TembraCore::MeetingFlowCoordinator>,
                       std::shared_ptr<AudioSpineModel>)>
        lecturePopOut;
    std::function<Async::Task<std::optional<DashboardPersonFacts>>(std::string personId)>
        personGlance;
};

}  // namespace TembraDesignSystem
