#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Audio/SourceTapEngine.h"
#include "TembraApp/Audio/TapOutcomeRecord.h"
#include "TembraCore/Audio/SystemAudioCaptureEngine.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

// The system-audio leg on Linux. It tries three tiers in order and keeps the first that starts:
// the monitor of the default output (coreAudioTap), a capture of the output itself where the server
// offers one and screen recording is allowed (screenCaptureKit), and an installed loopback source
// named "BlackHole" (blackHole). When none starts the tier is unavailable and start throws.
class LinuxSystemAudioCapture final : public TembraCore::SystemAudioCaptureEngine {
  public:
    using EngineFactory = std::function<std::unique_ptr<SystemAudioTierEngine>()>;

    // How each tier is probed and made; tests put scripted engines in their place.
    struct Tiers {
        std::function<bool()> tapAvailable;
        EngineFactory makeTap;
        std::function<bool()> sinkCaptureAvailable;
        EngineFactory makeSinkCapture;
        std::function<std::optional<std::string>()> findLoopbackSource;
        std::function<std::unique_ptr<SystemAudioTierEngine>(const std::string& source)>
            makeLoopback;

        // The tiers over the sound server at `server` (empty: the usual lookup).
        static Tiers onServer(std::string server = {});
    };

    // `screenRecordingAllowed` is asked before the second tier is tried. `tapOutcome`, when given,
    // receives the outcome of every tap attempt.
    explicit LinuxSystemAudioCapture(std::function<bool()> screenRecordingAllowed,
                                     std::shared_ptr<TapOutcomeRecord> tapOutcome = nullptr,
                                     Tiers tiers = Tiers::onServer());
    ~LinuxSystemAudioCapture() override;

    // The first tier a start would really use, or unavailable.
    Async::Task<TembraCore::SystemAudioTier> probeTier() override;
    Async::Task<TembraCore::SystemCaptureStreams> start(std::uint64_t anchorHostTime) override;
    Async::Task<void> stop() override;
    Async::Task<void> suspend() override;
    Async::Task<void> resume() override;
    Async::Task<std::optional<TembraCore::SystemAudioTier>> activeTier() override;
    Async::Task<std::optional<TembraCore::CaptureDegradation>> lastDegradation() override;

  private:
    struct Attempt {
        std::unique_ptr<SystemAudioTierEngine> engine;
        std::optional<Async::Channel<TembraCore::CapturedSamples>> samples;
    };
    static Async::Task<Attempt> attempt(EngineFactory make, std::uint64_t anchorHostTime);
    TembraCore::SystemCaptureStreams adopt(Attempt attempt, TembraCore::SystemAudioTier tier,
                                           const Async::Channel<float>& levels);
    void recordDegradation(std::optional<TembraCore::CaptureDegradation> degradation);

    const TembraCore::TembraLogger log_{"audio"};
    const std::function<bool()> screenRecordingAllowed_;
    const std::shared_ptr<TapOutcomeRecord> tapOutcome_;
    const Tiers tiers_;

    std::mutex lock_;
    std::shared_ptr<SystemAudioTierEngine> engine_;
    std::optional<TembraCore::SystemAudioTier> activeTier_;
    std::optional<TembraCore::CaptureDegradation> lastDegradation_;
    std::optional<Async::Channel<float>> levelContinuation_;
    std::vector<Async::TaskHandle<void>> levelForwardTasks_;
    bool isSuspended_ = false;
};

}  // namespace TembraApp
