#include "Murmora/Models/ModelDimensions.h"

#include "TessaronCore/Models/ModelUtilities.h"

namespace Murmora::ModelDimensions {

namespace {

std::optional<int> narrowed(std::optional<std::int64_t> dimension) {
    if (!dimension)
        return std::nullopt;
    return static_cast<int>(*dimension);
}

}  // namespace

std::optional<int> input(const ML::MLModel* model, const std::string& name, int position) {
    return narrowed(TessaronCore::ModelUtilities::getModelInputDimension(model, name, position));
}

std::optional<int> output(const ML::MLModel* model, const std::string& name, int position) {
    return narrowed(TessaronCore::ModelUtilities::getModelOutputDimension(model, name, position));
}

}  // namespace Murmora::ModelDimensions
