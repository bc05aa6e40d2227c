#include "TembraCore/SpeechModels/ModelCatalog.h"

#include <algorithm>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

std::string_view rawValue(ModelTier tier) {
    switch (tier) {
        case ModelTier::fast:
            return "fast";
        case ModelTier::balanced:
            return "balanced";
        case ModelTier::accurate:
            return "accurate";
    }
    return "fast";
}

std::optional<ModelTier> modelTierFromRawValue(std::string_view raw) {
    for (const ModelTier tier : allModelTiers()) {
        if (rawValue(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

const std::vector<ModelTier>& allModelTiers() {
    static const std::vector<ModelTier> tiers = {ModelTier::fast, ModelTier::balanced,
                                                 ModelTier::accurate};
    return tiers;
}

const std::vector<std::string>& MurmoraModel::tokenizerFiles() {
    static const std::vector<std::string> files = {"tokenizer.json", "tokenizer_config.json"};
    return files;
}

std::string MurmoraModel::tokenizerRepo() const {
    std::string repo = repoVariant;
    if (const auto underscore = repo.find('_'); underscore != std::string::npos)
        repo[underscore] = '/';
    return repo;
}

namespace ModelCatalog {

namespace {
MurmoraModel catalogRow(std::string id, ModelTier tier, std::string variant, std::int64_t bytes,
                        std::int64_t ramFloor) {
    return MurmoraModel{std::move(id),
                        tier,
                        std::move(variant),
                        bytes,
                        ramFloor,
                        "",
                        {std::string(MurmoraModel::tokenizerFileName)}};
}
}  // namespace

const MurmoraModel& base() {
    static const MurmoraModel row =
        catalogRow("whisper-base", ModelTier::fast, "openai_whisper-base", 150000000, 1000000000);
    return row;
}

const MurmoraModel& small() {
    static const MurmoraModel row = catalogRow("whisper-small", ModelTier::balanced,
                                               "openai_whisper-small", 500000000, 3000000000);
    return row;
}

const MurmoraModel& largeV3() {
    static const MurmoraModel row = catalogRow("whisper-large-v3", ModelTier::accurate,
                                               "openai_whisper-large-v3", 3100000000, 8000000000);
    return row;
}

const std::vector<MurmoraModel>& models() {
    static const std::vector<MurmoraModel> rows = {base(), small(), largeV3()};
    return rows;
}

const MurmoraModel& model(ModelTier tier) {
    switch (tier) {
        case ModelTier::fast:
            return base();
        case ModelTier::balanced:
            return small();
        case ModelTier::accurate:
            return largeV3();
    }
    return base();
}

std::optional<MurmoraModel> model(std::string_view id) {
    for (const auto& row : models()) {
        if (row.modelId == id)
            return row;
    }
    return std::nullopt;
}

}  // namespace ModelCatalog

namespace DiarizerModelFacts {

const std::vector<std::string>& modelNames() {
    static const std::vector<std::string> names = {std::string(segmentationModel),
                                                   std::string(embeddingModel)};
    return names;
}

const std::vector<std::string>& requiredFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        // Each bundle's description file: the bundle writer puts it beside the weights.
        for (const auto& name : modelNames())
            paths.push_back(name + "/model.json");
        return paths;
    }();
    return files;
}

}  // namespace DiarizerModelFacts

TranscriptionModelChoiceStore::TranscriptionModelChoiceStore(
    std::shared_ptr<AppPrefsRepository> prefs)
    : prefs_(std::move(prefs)) {}

std::optional<std::string> TranscriptionModelChoiceStore::chosenModelId() const {
    std::optional<std::string> value;
    try {
        value = prefs_->value(std::string(key));
    } catch (...) {
        const auto error = TembraDatabaseError::from(std::current_exception());
        log_.warn("model choice read failed reason=" + diagnosticDescription(error) +
                  " — resolving the catalog order");
        return std::nullopt;
    }
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

void TranscriptionModelChoiceStore::setChosenModelId(const std::string& modelId) {
    prefs_->insert(AppPref{std::string(key), modelId, 0});
}

namespace ModelInUse {

std::vector<MurmoraModel> chosenFirst(const std::vector<MurmoraModel>& models,
                                      const std::optional<std::string>& chosenId) {
    if (!chosenId)
        return models;
    const auto chosen = std::find_if(models.begin(), models.end(), [&](const MurmoraModel& row) {
        return row.modelId == *chosenId;
    });
    if (chosen == models.end())
        return models;
    std::vector<MurmoraModel> ordered = {*chosen};
    for (const auto& row : models) {
        if (row.modelId != *chosenId)
            ordered.push_back(row);
    }
    return ordered;
}

}  // namespace ModelInUse

}  // namespace TembraCore
