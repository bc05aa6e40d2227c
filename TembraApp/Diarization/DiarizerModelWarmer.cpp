#include "TembraApp/Diarization/DiarizerModelWarmer.h"

#include "Sonarith/Diarizer/Online/DiarizerManager.h"
#include "TembraCore/SpeechModels/ModelCatalog.h"
#include "TembraCore/SpeechModels/ModelFolderIntegrity.h"
#include "TembraCore/Transcription/DiarizationWindowBuffer.h"

namespace TembraApp {

namespace diarizer_model_warmer_detail {

struct ModelLocations {
    std::filesystem::path segmentation;
    std::filesystem::path embedding;
};

Async::Task<std::optional<Sonarith::DiarizerModels>> loadModels(ModelLocations locations) {
    try {
        co_return Sonarith::DiarizerModelLoading::load(locations.segmentation, locations.embedding);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace diarizer_model_warmer_detail

DiarizerModelWarmer::DiarizerModelWarmer(std::optional<std::filesystem::path> resources)
    : resources_(std::move(resources)), log_("model") {}

Async::Task<void> DiarizerModelWarmer::warm() {
    co_await Async::enterMainActor();
    if (models_)
        co_return;
    if (warmTask_) {
        const Async::TaskHandle<void> running = *warmTask_;
        co_await running.value();
        co_return;
    }
    const Async::TaskHandle<void> started =
        Async::spawn(Async::MainActor::executor(), [this] { return warmUp(); });
    warmTask_ = started;
    co_await started.value();
    co_await Async::enterMainActor();
    warmTask_.reset();
}

Async::Task<void> DiarizerModelWarmer::warmUp() {
    namespace detail = diarizer_model_warmer_detail;
    if (models_)
        co_return;
    const auto folder = TembraCore::BundledModelLocator::diarizerModelsFolder(resources_);
    if (!folder) {
        log_.error("diarizer warm: bundled models missing/incomplete (build defect)");
        co_return;
    }
    detail::ModelLocations locations{
        *folder / std::string(TembraCore::DiarizerModelFacts::segmentationModel),
        *folder / std::string(TembraCore::DiarizerModelFacts::embeddingModel)};
    ++loadAttempts_;
    const auto loading = Async::spawn(Async::ThreadPool::shared(),
                                      [locations] { return detail::loadModels(locations); });
    std::optional<Sonarith::DiarizerModels> loaded = co_await loading.value();
    co_await Async::enterMainActor();
    if (!loaded) {
        log_.error("diarizer warm: bundled model load failed");
        co_return;
    }
    models_ = std::move(loaded);
    log_.info("diarizer warm: bundled models loaded");
}

std::shared_ptr<DiarizationSession> DiarizerModelWarmer::makeSession(
    DiarizationSession::EmbeddingCallback onSpeakerEmbedding,
    DiarizationSession::CoverageCallback onCoverageAdvanced) const {
    if (!models_)
        return nullptr;
    const auto tuning = TembraCore::DiarizationTuning::standard();
    Sonarith::DiarizerConfig config;
    config.clusteringThreshold = 0.7f;
    config.minSpeechDuration = tuning.minSegmentSeconds;
    config.minEmbeddingUpdateDuration = tuning.minEmbeddingUpdateSeconds;
    config.minSilenceGap = 0.5f;
    config.numClusters = -1;
    config.minActiveFramesCount = tuning.minActiveFrames;
    config.debugMode = false;
    config.chunkDuration = static_cast<float>(tuning.analysisWindowSeconds);
    config.chunkOverlap = 0;
    auto diarizer = std::make_unique<Sonarith::DiarizerManager>(config);
    diarizer->speakerManager.speakerThreshold = tuning.assignMaxDistance;
    diarizer->speakerManager.embeddingThreshold = tuning.updateMaxDistance;
    diarizer->initialize(*models_);
    return std::make_shared<DiarizationSession>(std::move(diarizer), std::move(onSpeakerEmbedding),
                                                std::move(onCoverageAdvanced));
}

}  // namespace TembraApp
