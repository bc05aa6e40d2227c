#pragma once

// The encoder stage: log-mel features into the audio embeddings the text decoder attends to.

#include <memory>
#include <optional>

#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Models/WhisperMLModel.h"
#include "Platform/Async/Task.h"
#include "TessaronCore/Concurrency/UnfairLock.h"

namespace Murmora {

class AudioEncoding {
  public:
    virtual ~AudioEncoding() = default;

    // Width of the embeddings; absent without a model.
    virtual std::optional<int> embedSize() const = 0;
    // The embeddings of one window's features; null when the model gives none. Throws
    // WhisperError(audioProcessingFailed) for a null input, WhisperError(modelsUnavailable) without
    // a model, Async::CancellationError when the task is cancelled, and the prediction's errors.
    virtual Async::Task<MLArrayRef> encodeFeatures(MLArrayRef features) = 0;
};

class AudioEncoder : public AudioEncoding, public WhisperMLModel {
  public:
    AudioEncoder() = default;

    std::shared_ptr<ML::MLModel> model() const override { return model_.get(); }
    void setModel(std::shared_ptr<ML::MLModel> model) override { model_.set(std::move(model)); }

    std::optional<int> embedSize() const override;
    // Embedding positions per window; absent without a model.
    virtual std::optional<int> sequenceLength() const;
    Async::Task<MLArrayRef> encodeFeatures(MLArrayRef features) override;

  private:
    TessaronCore::Protected<std::shared_ptr<ML::MLModel>> model_;
};

}  // namespace Murmora
