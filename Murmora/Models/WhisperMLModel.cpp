#include "Murmora/Models/WhisperMLModel.h"

#include <cmath>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Platform/Async/Cancellation.h"

namespace Murmora {

namespace {

template <class Element>
bool allFinite(const Element* values, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(static_cast<float>(values[i])))
            return false;
    }
    return true;
}

}  // namespace

void requireFiniteOutput(const TessaronCore::MLMultiArray& output, const char* stageName) {
    bool finite = true;
    switch (output.dataType()) {
        case TessaronCore::MLMultiArrayDataType::float16:
            finite = allFinite(output.data<TessaronCore::Float16>(), output.count());
            break;
        case TessaronCore::MLMultiArrayDataType::float32:
            finite = allFinite(output.data<float>(), output.count());
            break;
        case TessaronCore::MLMultiArrayDataType::int32:
            break;
    }
    if (!finite)
        throw WhisperError(WhisperError::Case::decodingFailed,
                           std::string(stageName) + " output is not finite");
}

Async::Task<MLArrayRef> predictStage(std::shared_ptr<ML::MLModel> model,
                                     std::unique_ptr<ML::MLFeatureProvider> input,
                                     const char* outputName, const char* stageName) {
    co_await Async::checkCancellation();
    const auto output = model->prediction(*input, ML::MLPredictionOptions{});
    MLArrayRef array = multiArrayFeature(*output, outputName);
    if (array)
        requireFiniteOutput(*array, stageName);
    co_return array;
}

Async::Task<void> WhisperMLModel::loadModel(std::filesystem::path modelPath,
                                            ML::MLComputeUnits computeUnits, bool prewarmMode) {
    ML::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    configuration.threads = cpuThreads();
    auto loaded = ML::MLModel::load(modelPath.string(), configuration);
    checkLoadedModel(*loaded);
    setModel(prewarmMode ? nullptr : std::move(loaded));
    co_return;
}

void WhisperMLModel::unloadModel() {
    setModel(nullptr);
}

}  // namespace Murmora
