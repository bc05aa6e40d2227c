#pragma once

// Decides when the warm speech model is let go: after the meeting flow has been settled for 30
// minutes, at once under memory pressure, or at once when the model choice was superseded, and
// never while a recording runs or is being prepared, a countdown to an automatic recording shows
// or a warm-up is loading. It owns no model: what it reads and the release are closures of the
// application services. Main actor only; build it with std::make_shared, since its poll loop and
// pressure handler hold it weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/LiveMeeting/MemoryPressureWatcher.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraCore/SpeechModels/ModelReleasePolicy.h"

namespace TembraApp {

class ModelReleaseValve : public std::enable_shared_from_this<ModelReleaseValve> {
  public:
    struct Dependencies {
        std::function<TembraCore::MeetingFlowState()> flowState;       // main actor
        std::function<bool()> isAutoRecordCountdownLive;               // main actor
        std::function<bool()> isWarmupInFlight;                        // main actor
        std::function<bool()> isModelResident;                         // main actor
        std::function<void(TembraCore::ModelReleaseTrigger)> release;  // main actor
        std::function<std::int64_t()> nowMs;  // wall clock, ms since 1970; any thread
        // The poll loop's clock; null: the continuous clock.
        Async::Clock* clock = nullptr;
        // Starts the platform's memory-pressure events; the handler runs on the main actor.
        // Empty: the kernel's pressure stall trigger.
        std::function<std::unique_ptr<MemoryPressureSource>(std::function<void()>)>
            startPressureSource;
    };

    // One flow whose pipeline keeps a speech model warm between recordings (main actor).
    struct WarmModelHolder {
        std::function<TembraCore::MeetingFlowState()> flowState;
        std::function<bool()> isModelResident;
        std::function<bool()> isWarmupInFlight;
        std::function<void(TembraCore::ModelReleaseTrigger)> release;
    };

    // Dependencies that watch every holder: a model goes only while every flow is settled and no
    // holder is warming up, and a release lets go of every holder's model. The state read is the
    // first unsettled flow's, else the first flow's.
    static Dependencies watching(std::vector<WarmModelHolder> holders,
                                 std::function<bool()> isAutoRecordCountdownLive,
                                 std::function<std::int64_t()> nowMs);

    explicit ModelReleaseValve(Dependencies dependencies);
    ~ModelReleaseValve();
    ModelReleaseValve(const ModelReleaseValve&) = delete;
    ModelReleaseValve& operator=(const ModelReleaseValve&) = delete;

    void start();
    // Stops watching and forgets the settled stretch.
    void stop();
    void evaluate(TembraCore::ModelReleaseTrigger trigger);

    bool isWatching() const { return pollTask_.has_value(); }
    bool hasPressureSource() const { return pressureSource_ != nullptr; }
    const TembraCore::ModelIdleTracker& idleTracker() const { return idleTracker_; }

  private:
    Dependencies dependencies_;
    TembraCore::TembraLogger log_{"transcription"};
    TembraCore::ModelIdleTracker idleTracker_;
    std::optional<Async::TaskHandle<void>> pollTask_;
    std::unique_ptr<MemoryPressureSource> pressureSource_;
};

}  // namespace TembraApp
