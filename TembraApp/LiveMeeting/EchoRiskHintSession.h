#pragma once

// The once-per-recording hint that a dual-stream recording plays through loudspeakers, where the
// far end comes back into the microphone. Raised at most once per recording, lowered when the
// output moves away from the speakers, and never again once the user dismissed it. Main actor
// only; build it with std::make_shared, since its route tasks hold it weakly.

#include <memory>
#include <optional>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Audio/AudioOutputRouteObserving.h"
#include "TembraCore/Audio/CaptureVocabulary.h"

namespace TembraDesignSystem {
class AudioSpineModel;
}

namespace TembraApp {

class EchoRiskHintSession : public std::enable_shared_from_this<EchoRiskHintSession> {
  public:
    explicit EchoRiskHintSession(
        std::shared_ptr<TembraCore::AudioOutputRouteObserving> outputRoute);

    void begin(TembraCore::CaptureMode mode,
               std::weak_ptr<TembraDesignSystem::AudioSpineModel> spineModel);
    Async::Task<void> end(std::shared_ptr<TembraDesignSystem::AudioSpineModel> spineModel);
    void dismiss(TembraDesignSystem::AudioSpineModel& spineModel);

    bool isActive() const { return active_; }
    bool wasShownThisSession() const { return shownThisSession_; }

  private:
    void apply(std::optional<bool> speakersActive, TembraDesignSystem::AudioSpineModel& spine);
    void onRouteChanged();

    std::shared_ptr<TembraCore::AudioOutputRouteObserving> outputRoute_;
    bool shownThisSession_ = false;
    bool dismissed_ = false;  // for the pipeline's whole life
    bool active_ = false;
    TembraCore::CaptureMode mode_ = TembraCore::CaptureMode::micOnly;
    std::weak_ptr<TembraDesignSystem::AudioSpineModel> spineModel_;
    std::optional<Async::TaskHandle<void>> kickoffTask_;
};

}  // namespace TembraApp
