#include "Platform/ML/Internal/StageModels.h"

namespace ML::Internal {

void throwInvalidInput(const std::string& message) {
    throw MLModelError(MLModelError::Reason::invalidInput, message);
}

std::shared_ptr<MLMultiArray> requireArray(const MLFeatureProvider& input, const std::string& name,
                                           std::int64_t count) {
    const auto value = input.featureValue(name);
    if (!value)
        throwInvalidInput("Missing model input \"" + name + "\"");
    auto array = value->multiArrayValue();
    if (!array)
        throwInvalidInput("Model input \"" + name + "\" is not a multi-array");
    if (array->count() != count)
        throwInvalidInput("Model input \"" + name + "\" has " + std::to_string(array->count()) +
                          " elements, expected " + std::to_string(count));
    return array;
}

BatchedInput requireBatch(const MLFeatureProvider& input, const std::string& name,
                          std::int64_t rowCount, std::int64_t maximumBatch) {
    const auto value = input.featureValue(name);
    if (!value)
        throwInvalidInput("Missing model input \"" + name + "\"");
    auto array = value->multiArrayValue();
    if (!array)
        throwInvalidInput("Model input \"" + name + "\" is not a multi-array");
    const std::int64_t batch = array->shape().front();
    if (batch < 1 || batch > maximumBatch || array->count() != batch * rowCount)
        throwInvalidInput("Model input \"" + name + "\" has " + std::to_string(array->count()) +
                          " elements in a batch of " + std::to_string(batch) + ", expected " +
                          std::to_string(rowCount) + " per row and 1 to " +
                          std::to_string(maximumBatch) + " rows");
    return {std::move(array), static_cast<std::size_t>(batch)};
}

void requireDescribedShape(const ModelBundle& bundle, bool input, const std::string& name,
                           const std::vector<std::int64_t>& shape) {
    const auto& features = input ? bundle.description().inputDescriptionsByName
                                 : bundle.description().outputDescriptionsByName;
    const auto found = features.find(name);
    if (found == features.end() || !found->second.multiArrayConstraint ||
        found->second.multiArrayConstraint->shape != shape)
        throw MLModelError(MLModelError::Reason::invalidBundle,
                           "Invalid model bundle at " + bundle.path() + ": the description of " +
                               name + " disagrees with the model's sizes");
}

std::int64_t boundedInteger(const ModelBundle& bundle, const std::string& key, std::int64_t minimum,
                            std::int64_t maximum) {
    const std::int64_t value = bundle.integer(key);
    if (value < minimum || value > maximum)
        throw MLModelError(MLModelError::Reason::invalidBundle,
                           "Invalid model bundle at " + bundle.path() + ": metadata " + key +
                               " is " + std::to_string(value) + ", outside " +
                               std::to_string(minimum) + "..." + std::to_string(maximum));
    return value;
}

}  // namespace ML::Internal
