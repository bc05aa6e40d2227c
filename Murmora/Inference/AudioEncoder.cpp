#include "Murmora/Inference/AudioEncoder.h"

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Murmora/Models/ModelDimensions.h"

namespace Murmora {

std::optional<int> AudioEncoder::embedSize() const {
    return ModelDimensions::output(model().get(), FeatureNames::encoderOutputEmbeds, 1);
}

std::optional<int> AudioEncoder::sequenceLength() const {
    return ModelDimensions::output(model().get(), FeatureNames::encoderOutputEmbeds, 3);
}

Async::Task<MLArrayRef> AudioEncoder::encodeFeatures(MLArrayRef features) {
    if (!features)
        throw WhisperError(WhisperError::Case::audioProcessingFailed,
                           "AudioEncoder input must be MLMultiArray");
    auto loaded = model();
    if (!loaded)
        throw WhisperError(WhisperError::Case::modelsUnavailable, "Models are unavailable");
    auto input = std::make_unique<AudioEncoderInput>(std::move(features));
    auto embeddings = co_await predictStage(std::move(loaded), std::move(input),
                                            FeatureNames::encoderOutputEmbeds, "AudioEncoder");
    co_return embeddings;
}

}  // namespace Murmora
