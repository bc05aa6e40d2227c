#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ModelFeatureProviders.h"

using namespace Murmora;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

MLArrayRef array(float value = 0) {
    return std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, 2},
                                          MLMultiArrayDataType::float32, value);
}

MLArrayRef valueOf(const ML::MLFeatureProvider& provider, const std::string& name) {
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

TEST(ModelFeatureProvidersTest, InputsAnswerExactlyTheirNames) {
    const auto audio = array();
    const MelSpectrogramInput mel(audio);
    EXPECT_EQ(mel.featureNames(), std::set<std::string>{"audio"});
    EXPECT_EQ(valueOf(mel, "audio"), audio);
    EXPECT_FALSE(mel.featureValue("Audio").has_value());

    const auto features = array();
    const AudioEncoderInput encoder(features);
    EXPECT_EQ(encoder.featureNames(), std::set<std::string>{"melspectrogram_features"});
    EXPECT_EQ(valueOf(encoder, "melspectrogram_features"), features);
    EXPECT_FALSE(encoder.featureValue("audio").has_value());

    const MLArrayRef arrays[] = {array(1), array(2), array(3), array(4),
                                 array(5), array(6), array(7)};
    TextDecoderInput decoder(arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5],
                             arrays[6]);
    const char* names[] = {"input_ids",
                           "cache_length",
                           "key_cache",
                           "value_cache",
                           "kv_cache_update_mask",
                           "encoder_output_embeds",
                           "decoder_key_padding_mask"};
    EXPECT_EQ(decoder.featureNames(), std::set<std::string>(std::begin(names), std::end(names)));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(valueOf(decoder, names[k]), arrays[k]) << names[k];
    EXPECT_FALSE(decoder.featureValue("logits").has_value());

    const auto replacement = array(8);
    decoder.key_cache = replacement;
    EXPECT_EQ(valueOf(decoder, "key_cache"), replacement);
}

TEST(ModelFeatureProvidersTest, OutputsBuiltFromArraysCarryTheRequiredNamesOnly) {
    const auto logits = array(1);
    const auto keys = array(2);
    const auto values = array(3);
    const TextDecoderOutput decoder(logits, keys, values);
    EXPECT_EQ(decoder.featureNames(),
              (std::set<std::string>{"logits", "key_cache_updates", "value_cache_updates"}));
    EXPECT_EQ(decoder.logits(), logits);
    EXPECT_EQ(decoder.key_cache_updates(), keys);
    EXPECT_EQ(decoder.value_cache_updates(), values);
    EXPECT_EQ(decoder.alignment_heads_weights(), nullptr);

    const auto features = array();
    EXPECT_EQ(MelSpectrogramOutput(features).melspectrogram_features(), features);
    const auto embeddings = array();
    const AudioEncoderOutput encoder(embeddings);
    EXPECT_EQ(encoder.featureNames(), std::set<std::string>{"encoder_output_embeds"});
    EXPECT_EQ(encoder.encoder_output_embeds(), embeddings);
}

TEST(ModelFeatureProvidersTest, OutputsAroundAPredictionReadTheirNames) {
    const auto logits = array(1);
    const auto alignment = array(4);
    auto provider = std::make_shared<ML::MLDictionaryFeatureProvider>();
    provider->set("logits", ML::MLFeatureValue(logits));
    provider->set("key_cache_updates", ML::MLFeatureValue(array(2)));
    provider->set("value_cache_updates", ML::MLFeatureValue(array(3)));
    const TextDecoderOutput withoutAlignment(provider);
    EXPECT_EQ(withoutAlignment.logits(), logits);
    EXPECT_EQ(withoutAlignment.alignment_heads_weights(), nullptr);

    provider->set("alignment_heads_weights", ML::MLFeatureValue(alignment));
    EXPECT_EQ(TextDecoderOutput(provider).alignment_heads_weights(), alignment);

    // A value that is not an array under the alignment name counts as absent; under a required
    // name it is an error.
    provider->set("alignment_heads_weights", ML::MLFeatureValue(std::int64_t(3)));
    provider->set("logits", ML::MLFeatureValue(2.0));
    const TextDecoderOutput odd(provider);
    EXPECT_EQ(odd.alignment_heads_weights(), nullptr);
    EXPECT_THROW(odd.logits(), WhisperError);
    EXPECT_THROW(MelSpectrogramOutput(std::make_shared<ML::MLDictionaryFeatureProvider>())
                     .melspectrogram_features(),
                 WhisperError);
}
