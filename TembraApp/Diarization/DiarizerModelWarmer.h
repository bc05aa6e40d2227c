#pragma once

// Loads the two online diarizer models from the install's resource folder once, ahead of the
// first recording, and makes a ready diarization session for each recording. The models are never
// downloaded: without them recordings run without speaker turns. Lives on the main actor.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/Async/Spawn.h"
#include "Sonarith/Diarizer/DiarizerTypes.h"
#include "TembraApp/Diarization/DiarizationSession.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

class DiarizerModelWarmer {
  public:
    // `resources`: the install's data folder ("share/tembra"), or none when it is unknown.
    explicit DiarizerModelWarmer(std::optional<std::filesystem::path> resources);

    // Main actor. Concurrent callers share one warm-up; never throws.
    Async::Task<void> warm();
    // Main actor. A fresh diarizer with an empty speaker database around the shared models, or
    // nothing while the models are not loaded.
    std::shared_ptr<DiarizationSession> makeSession(
        DiarizationSession::EmbeddingCallback onSpeakerEmbedding,
        DiarizationSession::CoverageCallback onCoverageAdvanced) const;
    bool isWarm() const { return models_.has_value(); }
    // How many loads were started, for checking that callers share one.
    int loadAttempts() const { return loadAttempts_.load(); }

  private:
    Async::Task<void> warmUp();

    std::optional<std::filesystem::path> resources_;
    std::optional<Sonarith::DiarizerModels> models_;
    std::optional<Async::TaskHandle<void>> warmTask_;
    std::atomic<int> loadAttempts_{0};
    TembraCore::TembraLogger log_;
};

}  // namespace TembraApp
