#include "Murmora/Inference/ModelFeatureProviders.h"

#include <map>

#include "Murmora/Core/WhisperError.h"

namespace Murmora {

namespace {

std::optional<ML::MLFeatureValue> valueIfNamed(const std::string& name, const char* featureName,
                                               const MLArrayRef& array) {
    if (name != featureName)
        return std::nullopt;
    return ML::MLFeatureValue(array);
}

MLArrayRef requiredFeature(const ML::MLFeatureProvider& provider, const char* name) {
    auto array = multiArrayFeature(provider, name);
    if (!array)
        throw WhisperError(WhisperError::Case::transcriptionFailed,
                           std::string("Model output lacks ") + name);
    return array;
}

std::shared_ptr<const ML::MLFeatureProvider> dictionary(
    std::map<std::string, ML::MLFeatureValue> values) {
    return std::make_shared<ML::MLDictionaryFeatureProvider>(std::move(values));
}

}  // namespace

MLArrayRef multiArrayFeature(const ML::MLFeatureProvider& provider, const std::string& name) {
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

std::set<std::string> MelSpectrogramInput::featureNames() const {
    return {FeatureNames::audio};
}

std::optional<ML::MLFeatureValue> MelSpectrogramInput::featureValue(const std::string& name) const {
    return valueIfNamed(name, FeatureNames::audio, audio);
}

std::set<std::string> AudioEncoderInput::featureNames() const {
    return {FeatureNames::melspectrogramFeatures};
}

std::optional<ML::MLFeatureValue> AudioEncoderInput::featureValue(const std::string& name) const {
    return valueIfNamed(name, FeatureNames::melspectrogramFeatures, melspectrogram_features);
}

TextDecoderInput::TextDecoderInput(MLArrayRef input_ids, MLArrayRef cache_length,
                                   MLArrayRef key_cache, MLArrayRef value_cache,
                                   MLArrayRef kv_cache_update_mask,
                                   MLArrayRef encoder_output_embeds,
                                   MLArrayRef decoder_key_padding_mask)
    : input_ids(std::move(input_ids)),
      cache_length(std::move(cache_length)),
      key_cache(std::move(key_cache)),
      value_cache(std::move(value_cache)),
      kv_cache_update_mask(std::move(kv_cache_update_mask)),
      encoder_output_embeds(std::move(encoder_output_embeds)),
      decoder_key_padding_mask(std::move(decoder_key_padding_mask)) {}

std::set<std::string> TextDecoderInput::featureNames() const {
    return {FeatureNames::inputIds,
            FeatureNames::cacheLength,
            FeatureNames::keyCache,
            FeatureNames::valueCache,
            FeatureNames::kvCacheUpdateMask,
            FeatureNames::encoderOutputEmbeds,
            FeatureNames::decoderKeyPaddingMask};
}

std::optional<ML::MLFeatureValue> TextDecoderInput::featureValue(const std::string& name) const {
    const std::pair<const char*, const MLArrayRef*> fields[] = {
        {FeatureNames::inputIds, &input_ids},
        {FeatureNames::cacheLength, &cache_length},
        {FeatureNames::keyCache, &key_cache},
        {FeatureNames::valueCache, &value_cache},
        {FeatureNames::kvCacheUpdateMask, &kv_cache_update_mask},
        {FeatureNames::encoderOutputEmbeds, &encoder_output_embeds},
        {FeatureNames::decoderKeyPaddingMask, &decoder_key_padding_mask},
    };
    for (const auto& field : fields) {
        if (name == field.first)
            return ML::MLFeatureValue(*field.second);
    }
    return std::nullopt;
}

MelSpectrogramOutput::MelSpectrogramOutput(MLArrayRef melspectrogram_features)
    : provider(dictionary({{FeatureNames::melspectrogramFeatures,
                            ML::MLFeatureValue(std::move(melspectrogram_features))}})) {}

MLArrayRef MelSpectrogramOutput::melspectrogram_features() const {
    return requiredFeature(*provider, FeatureNames::melspectrogramFeatures);
}

AudioEncoderOutput::AudioEncoderOutput(MLArrayRef encoder_output_embeds)
    : provider(dictionary({{FeatureNames::encoderOutputEmbeds,
                            ML::MLFeatureValue(std::move(encoder_output_embeds))}})) {}

MLArrayRef AudioEncoderOutput::encoder_output_embeds() const {
    return requiredFeature(*provider, FeatureNames::encoderOutputEmbeds);
}

TextDecoderOutput::TextDecoderOutput(MLArrayRef logits, MLArrayRef key_cache_updates,
                                     MLArrayRef value_cache_updates)
    : provider(dictionary({
          {FeatureNames::logits, ML::MLFeatureValue(std::move(logits))},
          {FeatureNames::keyCacheUpdates, ML::MLFeatureValue(std::move(key_cache_updates))},
          {FeatureNames::valueCacheUpdates, ML::MLFeatureValue(std::move(value_cache_updates))},
      })) {}

MLArrayRef TextDecoderOutput::logits() const {
    return requiredFeature(*provider, FeatureNames::logits);
}

MLArrayRef TextDecoderOutput::key_cache_updates() const {
    return requiredFeature(*provider, FeatureNames::keyCacheUpdates);
}

MLArrayRef TextDecoderOutput::value_cache_updates() const {
    return requiredFeature(*provider, FeatureNames::valueCacheUpdates);
}

MLArrayRef TextDecoderOutput::alignment_heads_weights() const {
    return multiArrayFeature(*provider, FeatureNames::alignmentHeadsWeights);
}

}  // namespace Murmora
