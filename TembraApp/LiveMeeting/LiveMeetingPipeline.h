#pragma once

// The recording session the meeting flow drives: keeps a speech model warm between recordings,
// opens both capture legs, puts the echo canceller between capture and transcription, runs one
// Whisper provider per leg into the transcription manager, tells the far end's speakers apart and
// keeps the live views (feed, interim lines, spine) current. Main actor only: every operation
// moves there first. Build it with std::make_shared; its background jobs hold it weakly.
//
// Stopping ends capture first and lets every frame already captured reach its provider before the
// providers stop, so the last words before a stop are kept and the end of capture is not taken
// for a failing leg.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraApp/Diarization/DiarizerModelWarmer.h"
#include "TembraApp/LiveMeeting/EchoRiskHintSession.h"
#include "TembraApp/LiveMeeting/ModelReleaseValve.h"
#include "TembraApp/SpeechModels/TranscriptionAssembly.h"
#include "TembraApp/Transcription/TranscriptionSessionWiring.h"
#include "TembraCore/Audio/DualStreamCaptureManagerProtocol.h"
#include "TembraCore/Audio/EchoCancelling.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"
#include "TembraCore/SpeechModels/ModelReleasePolicy.h"
#include "TembraCore/SpeechModels/ModelStorage.h"
#include "TembraCore/Transcription/ThermalHopPolicy.h"

namespace Murmora {
class Murmora;
}

namespace TembraCore {
class DevicePreferences;
class EchoCancellationStage;
class MurmoraModelManager;
class TranscriptionManager;
class TranscriptionRepository;
class TranscriptSegmentPersisting;
class VoiceprintRecognitionCoordinator;
}  // namespace TembraCore

namespace TembraDesignSystem {
class AudioSpineModel;
class LiveFeedModel;
class LiveInterimModel;
}  // namespace TembraDesignSystem

namespace TembraApp {

class LiveMeetingPipeline final : public TembraCore::MeetingSessionControlling,
                                  public std::enable_shared_from_this<LiveMeetingPipeline> {
  public:
    // Callable from any thread; none when no canceller can be built.
    using EchoCancellerFactory = std::function<std::shared_ptr<TembraCore::EchoCancelling>()>;
    using ModelLoader = std::function<Async::Task<std::shared_ptr<Murmora::Murmora>>(
        std::optional<TembraCore::MurmoraModel>, TembraCore::ModelStorage,
        TranscriptionComputePolicy)>;

    struct Configuration {
        std::shared_ptr<TembraCore::DualStreamCaptureManagerProtocol> captureManager;
        std::shared_ptr<TembraCore::MurmoraModelManager> modelManager;
        std::shared_ptr<TembraCore::ModelStorage> storage;
        // Both stores must outlive the pipeline.
        TembraCore::TranscriptionRepository* transcriptions = nullptr;
        TembraCore::TranscriptSegmentPersisting* segments = nullptr;
        std::optional<std::string> language;  // a recording's own language wins
        std::shared_ptr<TembraDesignSystem::LiveFeedModel> feedModel;
        std::shared_ptr<TembraDesignSystem::AudioSpineModel> spineModel;
        std::shared_ptr<TembraDesignSystem::LiveInterimModel> interimModel;
        std::shared_ptr<TembraCore::VoiceprintRecognitionCoordinator> voiceprint;  // optional
        std::shared_ptr<TembraCore::ThermalPressureMonitor> thermalMonitor;
        std::shared_ptr<TembraCore::AudioOutputRouteObserving> outputRoute;  // optional
        EchoCancellerFactory makeEchoCanceller;                              // optional
        // The three transcription switches; none reads every switch as on.
        std::shared_ptr<const TembraCore::DevicePreferences> preferences;
        // The install's data folder holding "DiarizerModels"; none runs without diarization.
        std::optional<std::filesystem::path> diarizerResources;
        ModelLoader loadModel;          // empty: TranscriptionAssembly::loadModel
        Async::Clock* clock = nullptr;  // the elapsed timer's clock; null: the continuous clock
        // How long a stop waits for captured audio to reach the providers before it goes on.
        Async::Clock::Duration captureDrainBound = std::chrono::seconds(10);
    };

    explicit LiveMeetingPipeline(Configuration configuration);
    ~LiveMeetingPipeline() override;

    using MeetingSessionControlling::beginSession;
    Async::Task<TembraCore::TranscriptionId> beginSession(
        TembraCore::RecordingContext context, TembraCore::CaptureMode mode,
        std::optional<TembraCore::CaptureDegradation> baselineDegradation) override;
    Async::Task<std::optional<TembraCore::TranscriptionId>> stopSession() override;
    Async::Task<void> cancelSession() override;
    Async::Task<void> detachSession() override;
    Async::Task<std::exception_ptr> finalizeTranscriptOnly(
        TembraCore::TranscriptionId transcriptionId) override;
    Async::Task<void> warmUpModel() override;
    Async::Task<void> setCapturePaused(bool paused) override;
    Async::Task<void> flushPending() override;
    Async::Channel<TembraCore::CaptureInterruptionEvent> interruptions() override;
    Async::Channel<TembraCore::SystemPauseSignal> systemPauseSignals() override;

    // Main actor. Lets go of the warm model; logged once per model let go.
    void releaseModel(TembraCore::ModelReleaseTrigger trigger);
    // Main actor. For the live view's dismiss control: no hint again while this pipeline lives.
    void dismissEchoRiskHint();

    // What the release valve watches of this pipeline, with the state of the flow it serves.
    // Holds the pipeline weakly: a gone pipeline keeps nothing warm.
    ModelReleaseValve::WarmModelHolder warmModelHolder(
        std::function<TembraCore::MeetingFlowState()> flowState);

    // Main actor.
    bool isModelResident() const { return loadedModel_.has_value(); }
    bool isWarmupInFlight() const { return warmupTask_.has_value(); }
    bool isSessionRunning() const { return manager_ != nullptr; }

  private:
    struct LoadedModel {
        std::shared_ptr<Murmora::Murmora> engine;
        std::string modelId;
    };
    // One provider's frames: a bounded copy of its demultiplexed stream that a stop holds open,
    // so the provider takes every captured frame and is then stopped rather than seeing its audio
    // end.
    struct ChannelRelay {
        std::shared_ptr<MurmoraTranscriptionProvider> provider;
        Async::Channel<TembraCore::CapturedSamples> output;
        std::shared_ptr<std::atomic<std::int64_t>> delivered;  // frames the provider will see
        Async::TaskHandle<void> task;
    };
    struct RunningSession {
        TranscriptionAssembly::Wiring wiring;
        TembraCore::DualCaptureStreams capture;
        std::vector<ChannelRelay> relays;
        std::shared_ptr<std::atomic<bool>> captureEnding;
        std::optional<Async::TaskHandle<void>> diarizationTask;
    };

    Async::Task<std::shared_ptr<Murmora::Murmora>> load(TembraCore::MurmoraModel model);
    Async::Task<void> runWarmUp();
    Async::Task<void> startPumps(const TembraCore::TranscriptionId& transcriptionId);
    void spawnPump(std::function<Async::Task<void>(std::shared_ptr<LiveMeetingPipeline>)> body);
    Async::Task<Async::Channel<TembraCore::CapturedSamples>> echoCancellationStep(
        Async::Channel<TembraCore::CapturedSamples> samples, TembraCore::CaptureMode mode,
        bool aecEnabled);
    // Stops capture and waits, within the drain bound, until every captured frame has reached
    // its provider and the diarizer has read its tap to the end.
    Async::Task<void> endCapture();
    Async::Task<void> endDiarization();
    Async::Task<void> logEchoStatistics();
    void recomputeCaptureLine();
    void pushSystemPause(TembraCore::SystemPauseSignal signal);
    void tearDown();

    Configuration config_;
    TranscriptionComputePolicy computePolicy_;
    std::shared_ptr<EchoRiskHintSession> echoRisk_;
    std::shared_ptr<TembraCore::EchoCancellationStage> aecStage_;
    TembraCore::TembraLogger log_{"meeting"};
    std::optional<LoadedModel> loadedModel_;
    std::optional<Async::TaskHandle<void>> warmupTask_;
    std::unique_ptr<DiarizerModelWarmer> diarizerWarmer_;
    std::shared_ptr<TembraCore::TranscriptionManager> manager_;
    std::shared_ptr<DiarizationSession> diarizationSession_;
    std::optional<RunningSession> running_;
    // The eleven pumps of the running session (feed, sub-speaker updates, interim, bleed drops,
    // levels, cleaned microphone level, degradations, persist health, thermal, elapsed, decode
    // failures).
    std::vector<Async::TaskHandle<void>> pumps_;
    std::optional<std::int64_t> sessionStartMs_;  // wall clock, ms since 1970
    std::optional<TembraCore::CaptureMode> sessionResolvedMode_;
    std::optional<TembraCore::CaptureDegradation> lastCaptureDegradation_;
    bool persistFailing_ = false;
    std::optional<TembraCore::CaptureDegradation> baselineDegradation_;
    std::optional<Async::Channel<TembraCore::CaptureInterruptionEvent>> sessionInterruptions_;
    // Both ends of the session's system-pause stream until it is handed out; the producer end
    // stays until teardown.
    std::optional<Async::Channel<TembraCore::SystemPauseSignal>> sessionSystemPauseSignals_;
    std::optional<Async::Channel<TembraCore::SystemPauseSignal>> systemPauseContinuation_;
};

}  // namespace TembraApp
