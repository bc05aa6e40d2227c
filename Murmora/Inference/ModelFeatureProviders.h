#pragma once

// The named arrays that cross into and out of the three compiled stages. The feature names are the
// contract with the models and chain the stages: the mel output and the encoder input are both
// "melspectrogram_features", the encoder output and a decoder input both "encoder_output_embeds".
// Providers hold their arrays by shared reference: a stage's writes after building a provider are
// what the model reads.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Murmora/Inference/ArrayElements.h"
#include "Platform/ML/MLFeatureProvider.h"

namespace Murmora {

namespace FeatureNames {
inline constexpr const char* audio = "audio";
inline constexpr const char* melspectrogramFeatures = "melspectrogram_features";
inline constexpr const char* encoderOutputEmbeds = "encoder_output_embeds";
inline constexpr const char* inputIds = "input_ids";
inline constexpr const char* cacheLength = "cache_length";
inline constexpr const char* keyCache = "key_cache";
inline constexpr const char* valueCache = "value_cache";
inline constexpr const char* kvCacheUpdateMask = "kv_cache_update_mask";
inline constexpr const char* decoderKeyPaddingMask = "decoder_key_padding_mask";
inline constexpr const char* logits = "logits";
inline constexpr const char* keyCacheUpdates = "key_cache_updates";
inline constexpr const char* valueCacheUpdates = "value_cache_updates";
inline constexpr const char* alignmentHeadsWeights = "alignment_heads_weights";
}  // namespace FeatureNames

class MelSpectrogramInput : public ML::MLFeatureProvider {
  public:
    explicit MelSpectrogramInput(MLArrayRef audio) : audio(std::move(audio)) {}

    std::set<std::string> featureNames() const override;
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override;

    MLArrayRef audio;
};

class AudioEncoderInput : public ML::MLFeatureProvider {
  public:
    explicit AudioEncoderInput(MLArrayRef melspectrogram_features)
        : melspectrogram_features(std::move(melspectrogram_features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override;

    MLArrayRef melspectrogram_features;
};

class TextDecoderInput : public ML::MLFeatureProvider {
  public:
    TextDecoderInput(MLArrayRef input_ids, MLArrayRef cache_length, MLArrayRef key_cache,
                     MLArrayRef value_cache, MLArrayRef kv_cache_update_mask,
                     MLArrayRef encoder_output_embeds, MLArrayRef decoder_key_padding_mask);

    std::set<std::string> featureNames() const override;
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override;

    MLArrayRef input_ids;
    MLArrayRef cache_length;
    MLArrayRef key_cache;
    MLArrayRef value_cache;
    MLArrayRef kv_cache_update_mask;
    MLArrayRef encoder_output_embeds;
    MLArrayRef decoder_key_padding_mask;
};

// Typed access to a prediction's outputs. The required accessors throw
// WhisperError(transcriptionFailed) when the wrapped provider lacks the feature or holds no array
// under its name.
class MelSpectrogramOutput : public ML::MLFeatureProvider {
  public:
    explicit MelSpectrogramOutput(std::shared_ptr<const ML::MLFeatureProvider> provider)
        : provider(std::move(provider)) {}
    explicit MelSpectrogramOutput(MLArrayRef melspectrogram_features);

    MLArrayRef melspectrogram_features() const;

    std::set<std::string> featureNames() const override { return provider->featureNames(); }
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override {
        return provider->featureValue(name);
    }

    const std::shared_ptr<const ML::MLFeatureProvider> provider;
};

class AudioEncoderOutput : public ML::MLFeatureProvider {
  public:
    explicit AudioEncoderOutput(std::shared_ptr<const ML::MLFeatureProvider> provider)
        : provider(std::move(provider)) {}
    explicit AudioEncoderOutput(MLArrayRef encoder_output_embeds);

    MLArrayRef encoder_output_embeds() const;

    std::set<std::string> featureNames() const override { return provider->featureNames(); }
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override {
        return provider->featureValue(name);
    }

    const std::shared_ptr<const ML::MLFeatureProvider> provider;
};

class TextDecoderOutput : public ML::MLFeatureProvider {
  public:
    explicit TextDecoderOutput(std::shared_ptr<const ML::MLFeatureProvider> provider)
        : provider(std::move(provider)) {}
    // Exactly the three required outputs; no alignment weights.
    TextDecoderOutput(MLArrayRef logits, MLArrayRef key_cache_updates,
                      MLArrayRef value_cache_updates);

    MLArrayRef logits() const;
    MLArrayRef key_cache_updates() const;
    MLArrayRef value_cache_updates() const;
    // Null when the model gives no alignment weights.
    MLArrayRef alignment_heads_weights() const;

    std::set<std::string> featureNames() const override { return provider->featureNames(); }
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override {
        return provider->featureValue(name);
    }

    const std::shared_ptr<const ML::MLFeatureProvider> provider;
};

// The array a provider holds under `name`, or null when it holds none.
MLArrayRef multiArrayFeature(const ML::MLFeatureProvider& provider, const std::string& name);

}  // namespace Murmora
