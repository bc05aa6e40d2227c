#include "TessaronCore/Models/ModelUtilities.h"

#include <map>

#include "Platform/ML/MLModel.h"

namespace TessaronCore {

namespace {

namespace fs = std::filesystem;

constexpr const char* compiledExtension = ".mlmodelc";
constexpr const char* packageExtension = ".mlpackage";
// Where a package keeps its model file.
constexpr const char* packageModelFile = "Data/com.apple.CoreML/model.mlmodel";

bool existsOnDisk(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::optional<std::vector<std::int64_t>> shapeOf(
    const std::map<std::string, ML::MLFeatureDescription>& features, const std::string& named) {
    const auto feature = features.find(named);
    if (feature == features.end() || feature->second.type != ML::MLFeatureType::multiArray ||
        !feature->second.multiArrayConstraint)
        return std::nullopt;
    return feature->second.multiArrayConstraint->shape;
}

std::optional<std::int64_t> dimensionOf(const std::optional<std::vector<std::int64_t>>& shape,
                                        int position) {
    if (!shape || position < 0 || static_cast<std::size_t>(position) >= shape->size())
        return std::nullopt;
    return (*shape)[static_cast<std::size_t>(position)];
}

}  // namespace

fs::path ModelUtilities::detectModelURL(const fs::path& folder, const std::string& named) {
    const fs::path compiled = folder / (named + compiledExtension);
    const fs::path package = folder / (named + packageExtension) / packageModelFile;
    const bool compiledExists = existsOnDisk(compiled);
    const bool packageExists = existsOnDisk(package);
    return !compiledExists && packageExists ? package : compiled;
}

fs::path ModelUtilities::detectModelURL(const fs::path& folder, const std::string& named,
                                        bool recursive) {
    if (!recursive)
        return detectModelURL(folder, named);
    const fs::path compiled = folder / (named + compiledExtension);
    if (existsOnDisk(compiled))
        return compiled;
    const std::string wanted = named + compiledExtension;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        if (walk->path().filename() == wanted)
            return walk->path();
    }
    return compiled;
}

std::optional<fs::path> ModelUtilities::detectModelURL(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    for (const auto& entry : entries) {
        if (entry.extension() == compiledExtension)
            return entry;
    }
    for (const auto& entry : entries) {
        if (entry.extension() == packageExtension)
            return entry / packageModelFile;
    }
    return std::nullopt;
}

std::optional<std::vector<std::int64_t>> ModelUtilities::getModelInputShape(
    const ML::MLModel* model, const std::string& named) {
    if (model == nullptr)
        return std::nullopt;
    return shapeOf(model->modelDescription().inputDescriptionsByName, named);
}

std::optional<std::vector<std::int64_t>> ModelUtilities::getModelOutputShape(
    const ML::MLModel* model, const std::string& named) {
    if (model == nullptr)
        return std::nullopt;
    return shapeOf(model->modelDescription().outputDescriptionsByName, named);
}

std::optional<std::int64_t> ModelUtilities::getModelInputDimension(const ML::MLModel* model,
                                                                   const std::string& named,
                                                                   int position) {
    return dimensionOf(getModelInputShape(model, named), position);
}

std::optional<std::int64_t> ModelUtilities::getModelOutputDimension(const ML::MLModel* model,
                                                                    const std::string& named,
                                                                    int position) {
    return dimensionOf(getModelOutputShape(model, named), position);
}

}  // namespace TessaronCore
