#include "Murmora/Inference/FeatureExtractor.h"

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Murmora/Models/ModelDimensions.h"

namespace Murmora {

std::optional<int> FeatureExtractor::melCount() const {
    return ModelDimensions::output(model().get(), FeatureNames::melspectrogramFeatures, 1);
}

std::optional<int> FeatureExtractor::windowSamples() const {
    return ModelDimensions::input(model().get(), FeatureNames::audio, 0);
}

Async::Task<MLArrayRef> FeatureExtractor::logMelSpectrogram(MLArrayRef audio) {
    if (!audio)
        throw WhisperError(WhisperError::Case::audioProcessingFailed,
                           "FeatureExtractor input must be MLMultiArray");
    auto loaded = model();
    if (!loaded)
        throw WhisperError(WhisperError::Case::modelsUnavailable, "Models are unavailable");
    auto input = std::make_unique<MelSpectrogramInput>(std::move(audio));
    auto features = co_await predictStage(std::move(loaded), std::move(input),
                                          FeatureNames::melspectrogramFeatures, "MelSpectrogram");
    co_return features;
}

}  // namespace Murmora
