#pragma once

// The whole-recording diarizer's model set: the segmentation, filter-bank, embedding and PLDA
// projection stages and the PLDA between-speaker variances, loaded through the model store
// (variant "offline") with one cache-clearing retry per group.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonarith/Download/ModelStore.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

struct OfflineDiarizerModels {
    // The PLDA space the projection writes; psi must give one variance per dimension.
    static constexpr std::size_t psiDimension = 128;

    std::shared_ptr<ML::MLModel> segmentationModel;
    std::shared_ptr<ML::MLModel> fbankModel;
    std::shared_ptr<ML::MLModel> embeddingModel;
    std::shared_ptr<ML::MLModel> pldaRhoModel;
    std::vector<double> pldaPsi;
    double compilationDuration = 0;  // seconds

    // Loads from `baseDirectory` (the models folder, the default one when absent), downloading
    // what is missing. The filter bank always runs on the CPU, the others on `computeUnits`
    // (all when absent). Throws OfflineDiarizationError (modelNotLoaded) for a missing model or
    // a psi of another length than psiDimension; store, download and parse errors pass unchanged.
    static OfflineDiarizerModels load(
        const std::optional<std::filesystem::path>& baseDirectory = std::nullopt,
        std::optional<ML::MLModelConfiguration> configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {},
        const CancellationCheck& isCancelled = {},
        const std::optional<DownloadSessionConfiguration>& sessionConfiguration = std::nullopt);

    // psi from "plda-parameters.json" in the folder or its repository folders. Throws
    // OfflineDiarizationError (processingFailed) for a missing file, an unreadable key path or
    // an empty tensor; at most maxPsiFileBytes are read.
    static std::vector<double> loadPldaPsi(const std::filesystem::path& baseDirectory);
    static constexpr std::uintmax_t maxPsiFileBytes = 64 * 1024 * 1024;

    static std::filesystem::path defaultModelsDirectory();
    static const AppLogger& logger();
};

}  // namespace Sonarith
