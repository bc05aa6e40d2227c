#include "Murmora/Models/WhisperMLModel.h"

#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Platform/Async/Cancellation.h"

namespace Murmora {

Async::Task<MLArrayRef> predictStage(std::shared_ptr<ML::MLModel> model,
                                     std::unique_ptr<ML::MLFeatureProvider> input,
                                     const char* outputName) {
    co_await Async::checkCancellation();
    const auto output = model->prediction(*input, ML::MLPredictionOptions{});
    co_return multiArrayFeature(*output, outputName);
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
