#pragma once

// Running a model's prediction from a task: the prediction runs on the shared pool while the
// caller's task waits, and model loaders the engine can be handed.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Task.h"
#include "Platform/ML/MLModel.h"

namespace TessaronCore {

// The model's outputs for `input`; an error of the prediction is rethrown unchanged.
Async::Task<std::shared_ptr<ML::MLFeatureProvider>> asyncPrediction(
    std::shared_ptr<const ML::MLModel> model, std::shared_ptr<const ML::MLFeatureProvider> input,
    ML::MLPredictionOptions options = {});

// Something that loads a compiled model for the engine.
class MLModelLoading {
  public:
    virtual ~MLModelLoading() = default;
    virtual Async::Task<void> loadModel(const std::string& path, ML::MLComputeUnits computeUnits,
                                        std::optional<bool> prewarmMode) = 0;
    Async::Task<void> loadModel(const std::string& path, ML::MLComputeUnits computeUnits) {
        return loadModel(path, computeUnits, std::nullopt);
    }
};

}  // namespace TessaronCore
