#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

// Quality tiers in rank order: higher is more accurate and heavier.
enum class ModelTier { fast, balanced, accurate };

std::string_view rawValue(ModelTier tier);
std::optional<ModelTier> modelTierFromRawValue(std::string_view raw);
const std::vector<ModelTier>& allModelTiers();

// One Whisper model the system can download, verify and run.
struct MurmoraModel {
    // Fetched beside the checkpoint, in this order.
    static const std::vector<std::string>& tokenizerFiles();
    static constexpr std::string_view tokenizerFileName = "tokenizer.json";

    // The folder name on disk, the key of its download row and the stored choice.
    std::string modelId;
    ModelTier tier = ModelTier::fast;
    std::string repoVariant;
    std::int64_t approxBytes = 0;
    std::int64_t ramFloorBytes = 0;
    // The folder digest a genuine copy must have; empty when the digest is pinned on this device
    // at install instead (the row's `expectedSha256` then holds it).
    std::string expectedSha256;
    std::vector<std::string> requiredLoadFiles;

    // `repoVariant` with its first "_" turned into "/": the public checkpoint's repository.
    std::string tokenizerRepo() const;

    bool operator==(const MurmoraModel&) const = default;
};

namespace ModelCatalog {
// The public checkpoints, base, small, large-v3. No folder digest is pinned here: the files are
// checked against the hashes the hub publishes for them, and the folder digest is pinned in the
// model's row at install (see MurmoraModelManager::verifyDownloaded).
const MurmoraModel& base();
const MurmoraModel& small();
const MurmoraModel& largeV3();
const std::vector<MurmoraModel>& models();
const MurmoraModel& model(ModelTier tier);
std::optional<MurmoraModel> model(std::string_view id);
}  // namespace ModelCatalog

// The two compiled diarizer models the application carries in its resources.
namespace DiarizerModelFacts {
inline constexpr std::string_view segmentationModel = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embeddingModel = "wespeaker_v2.mlmodelc";
const std::vector<std::string>& modelNames();
const std::vector<std::string>& requiredFiles();
}  // namespace DiarizerModelFacts

// The user's chosen transcription model, one device-wide preference row.
class TranscriptionModelChoiceStore {
  public:
    static constexpr std::string_view key = "transcription.model.chosen";

    explicit TranscriptionModelChoiceStore(std::shared_ptr<AppPrefsRepository> prefs);

    // Nothing when no row, an empty value, or a failed read (logged).
    std::optional<std::string> chosenModelId() const;
    // Throws the repository's error.
    void setChosenModelId(const std::string& modelId);

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    TembraLogger log_{"model"};
};

namespace ModelInUse {
// The chosen model first, the others in their order; an unknown or absent id keeps the order.
std::vector<MurmoraModel> chosenFirst(const std::vector<MurmoraModel>& models,
                                      const std::optional<std::string>& chosenId);
}  // namespace ModelInUse

}  // namespace TembraCore
