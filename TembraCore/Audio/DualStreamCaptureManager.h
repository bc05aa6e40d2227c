#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Continuation.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Audio/AppNapPrevention.h"
#include "TembraCore/Audio/AudioCaptureManagerProtocol.h"
#include "TembraCore/Audio/CaptureStarvationWatchdog.h"
#include "TembraCore/Audio/DualStreamCaptureManagerProtocol.h"
#include "TembraCore/Audio/SystemAudioCaptureEngine.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Runs one recording at a time over the microphone leg (made afresh per session by a factory) and
// the system-audio leg (one engine for the manager's life), under one host-time sync anchor.
// Forwards both legs' chunks unchanged on one stream, merges levels and degradations, gates
// everything while paused, and supervises the legs: a starved microphone is restarted and finally
// given up, a leg that ends mid-session is reported, and the drift between the legs is logged.
//
// Background tasks hold the manager weakly, so it must live in a shared_ptr (use make()). State is
// guarded by one lock that is never held across an await, a port call or a send.
class DualStreamCaptureManager final
    : public DualStreamCaptureManagerProtocol,
      public std::enable_shared_from_this<DualStreamCaptureManager> {
  public:
    // Answers the session's sync anchor in host ticks.
    using AnchorProvider = std::function<std::uint64_t()>;
    using MicFactory = std::function<std::shared_ptr<AudioCaptureManagerProtocol>(AnchorProvider)>;

    struct Configuration {
        MicFactory micFactory;
        std::shared_ptr<SystemAudioCaptureEngine> systemEngine;
        std::shared_ptr<AppNapPrevention> appNap;
        Async::Clock::Duration driftLogInterval = std::chrono::seconds(5);
        // Host time in ticks: the same clock the legs stamp their buffers with.
        std::function<std::uint64_t()> clock;
        // Wall clock, milliseconds since 1970.
        std::function<std::int64_t()> nowMs;
        Async::Clock::Duration starvationCheckInterval = std::chrono::seconds(1);
        // Milliseconds of a monotonic clock that does not jump.
        std::function<std::int64_t()> monotonicMs;
        // What the supervision tasks sleep on and what bounds the drain at stop().
        Async::Clock* sleepClock = &Async::ContinuousClock::shared();
        // How long stop() waits for the legs' last chunks to be forwarded.
        Async::Clock::Duration stopDrainTimeout = std::chrono::seconds(2);
    };

    static std::shared_ptr<DualStreamCaptureManager> make(Configuration configuration);

    // A start while a session runs stops that session first, so its consumer sees its streams end
    // instead of being left with legs nobody stops. Starts run one at a time, in the order they
    // were called: a start made while another is under way waits for it to finish, then stops the
    // session it made.
    Async::Task<DualCaptureStreams> start(CaptureMode mode) override;
    Async::Task<void> stop() override;
    Async::Task<std::optional<CaptureMode>> resolvedMode() override;
    Async::Task<std::optional<CaptureDegradation>> degradation() override;
    Async::Task<std::optional<std::uint64_t>> syncAnchor() override;
    Async::Task<CaptureAudibilitySnapshot> audibilitySnapshot() override;
    Async::Task<void> setPaused(bool paused) override;

    // Chunks and level reports the pause gate discarded this session, per leg.
    std::map<CaptureSource, int> pausedSampleDrops() const;
    std::map<CaptureSource, int> pausedLevelDrops() const;

    explicit DualStreamCaptureManager(Configuration configuration);

  private:
    struct SessionStreams {
        DualCaptureStreams streams;
        Async::Channel<CapturedSamples> samples;
        Async::Channel<std::map<CaptureSource, float>> levels;
        DegradationStream degradations;
    };
    struct MicStarvationState {
        std::optional<std::int64_t> lastFrameAtMs;
        std::optional<CaptureStarvationWatchdog> watchdog;
    };
    struct LiveEngineSweep {
        bool changed = false;
        std::shared_ptr<AudioCaptureManagerProtocol> mic;
        bool systemLegRuns = false;
    };
    struct StarvationVerdict {
        CaptureStarvationWatchdog::Action action;
        std::shared_ptr<AudioCaptureManagerProtocol> mic;
        int budget = 0;
    };
    struct LegDeathPublication {
        bool changed = false;
        std::optional<CaptureDegradation> value;
        std::optional<DegradationStream> degradations;
        std::optional<Async::Channel<CaptureSource>> legEndings;
    };

    Async::Task<DualCaptureStreams> replaceSession(CaptureMode mode);
    Async::Task<DualCaptureStreams> startSession(CaptureMode mode);
    // Waits until no other start is under way, then holds the turn until passStartTurn().
    Async::Task<void> takeStartTurn();
    void passStartTurn();
    SessionStreams makeSessionStreams();
    void discardSessionStreams();
    MicStarvationState armedStarvation() const;
    LiveEngineSweep liveEngineSweepLocked() const;
    void recomputeDegradationLocked();

    void startSampleForwarding(CaptureSource leg, Async::Channel<CapturedSamples> legSamples,
                               Async::Channel<CapturedSamples> sessionSamples);
    void startLevelForwarding(CaptureSource leg, Async::Channel<float> legLevels,
                              Async::Channel<std::map<CaptureSource, float>> sessionLevels);
    void startDegradationForwarding(DegradationStream legDegradations,
                                    DegradationStream sessionDegradations);
    void startStarvationTask();
    void startDriftTask();
    // False once the chunk has been dropped by the pause gate.
    bool recordChunk(CaptureSource leg, const CapturedSamples& chunk);
    void forwardLevel(CaptureSource leg, float level,
                      const Async::Channel<std::map<CaptureSource, float>>& sessionLevels);
    void forwardDegradation(std::optional<CaptureDegradation> value,
                            const DegradationStream& sessionDegradations);
    Async::Task<void> checkMicStarvation();
    void legEnded(CaptureSource leg);
    void logDrift();

    const TembraLogger log_{"audio"};
    const Configuration configuration_;

    mutable std::mutex lock_;
    // A start holds the turn; the starts waiting for it, in call order.
    bool startTurnTaken_ = false;
    std::deque<Async::Continuation<void>> startTurnWaiters_;
    std::shared_ptr<AudioCaptureManagerProtocol> mic_;
    std::optional<CaptureMode> resolvedMode_;
    std::optional<CaptureDegradation> degradation_;
    std::optional<CaptureDegradation> micDegradation_;
    std::optional<CaptureDegradation> systemDegradation_;
    std::optional<std::uint64_t> syncAnchor_;
    std::vector<Async::TaskHandle<void>> forwardingTasks_;
    std::vector<Async::TaskHandle<void>> levelTasks_;
    std::vector<Async::TaskHandle<void>> degradationTasks_;
    std::optional<Async::TaskHandle<void>> driftTask_;
    std::optional<Async::TaskHandle<void>> starvationTask_;
    MicStarvationState micStarvation_;
    std::optional<Async::Channel<CapturedSamples>> sampleContinuation_;
    std::optional<Async::Channel<std::map<CaptureSource, float>>> levelContinuation_;
    std::optional<DegradationStream> degradationContinuation_;
    std::optional<Async::Channel<CaptureSource>> legEndingContinuation_;
    bool isStopping_ = false;
    std::set<CaptureSource> deadLegs_;
    bool isPaused_ = false;
    std::map<CaptureSource, int> pausedSampleDrops_;
    std::map<CaptureSource, int> pausedLevelDrops_;
    std::map<CaptureSource, float> latestLevels_;
    std::map<CaptureSource, std::uint64_t> lastHostTime_;
    std::set<CaptureSource> startedLegs_;
    std::map<CaptureSource, std::int64_t> lastAudibleAtMs_;
    std::optional<std::int64_t> sessionStartedAtMs_;
};

}  // namespace TembraCore
