#pragma once

// The mel stage: one window of 16 kHz samples into log-mel features on the compiled model.

#include <memory>
#include <optional>

#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Models/WhisperMLModel.h"
#include "Platform/Async/Task.h"
#include "TessaronCore/Concurrency/UnfairLock.h"

namespace Murmora {

class FeatureExtracting {
  public:
    virtual ~FeatureExtracting() = default;

    // Mel bins of the features; absent without a model.
    virtual std::optional<int> melCount() const = 0;
    // Samples per window the model takes; absent without a model (callers then use 480000).
    virtual std::optional<int> windowSamples() const = 0;
    // The features of one padded window; null when the model gives none. Throws
    // WhisperError(audioProcessingFailed) for a null input, WhisperError(modelsUnavailable) without
    // a model, Async::CancellationError when the task is cancelled, and the prediction's errors.
    virtual Async::Task<MLArrayRef> logMelSpectrogram(MLArrayRef audio) = 0;
};

class FeatureExtractor : public FeatureExtracting, public WhisperMLModel {
  public:
    FeatureExtractor() = default;

    std::shared_ptr<ML::MLModel> model() const override { return model_.get(); }
    void setModel(std::shared_ptr<ML::MLModel> model) override { model_.set(std::move(model)); }

    std::optional<int> melCount() const override;
    std::optional<int> windowSamples() const override;
    Async::Task<MLArrayRef> logMelSpectrogram(MLArrayRef audio) override;

  private:
    TessaronCore::Protected<std::shared_ptr<ML::MLModel>> model_;
};

}  // namespace Murmora
