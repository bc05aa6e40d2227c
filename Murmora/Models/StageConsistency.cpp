#include "Murmora/Models/StageConsistency.h"

#include <algorithm>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Murmora/Models/ModelDimensions.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"

namespace Murmora::StageConsistency {

namespace {

// Positions of the [batch, channels, 1, frames] arrays passed between the stages.
constexpr int channelsPosition = 1;
constexpr int framesPosition = 3;

[[noreturn]] void refuse(const std::string& message) {
    throw WhisperError(WhisperError::Case::modelsUnavailable, message);
}

void checkHandOver(const ML::MLModel& producer, const char* producerName,
                   const ML::MLModel& consumer, const char* consumerName, const char* feature,
                   const char* consumerFeature) {
    for (const auto& [position, what] :
         {std::pair{channelsPosition, "channels"}, std::pair{framesPosition, "frames"}}) {
        const auto given = ModelDimensions::output(&producer, feature, position);
        const auto taken = ModelDimensions::input(&consumer, consumerFeature, position);
        if (given && taken && *given != *taken)
            refuse(std::string("Stage models do not belong together: ") + producerName + " gives " +
                   std::to_string(*given) + " " + what + ", " + consumerName + " takes " +
                   std::to_string(*taken));
    }
}

}  // namespace

void checkStageSizes(const ML::MLModel& mel, const ML::MLModel& encoder,
                     const ML::MLModel& decoder) {
    checkHandOver(mel, "MelSpectrogram", encoder, "AudioEncoder",
                  FeatureNames::melspectrogramFeatures, FeatureNames::melspectrogramFeatures);
    checkHandOver(encoder, "AudioEncoder", decoder, "TextDecoder",
                  FeatureNames::encoderOutputEmbeds, FeatureNames::encoderOutputEmbeds);
}

void checkVocabulary(std::optional<int> logitsSize, const SpecialTokens& tokens) {
    if (!logitsSize)
        return;
    const int highest =
        std::max({tokens.endToken, tokens.englishToken, tokens.noSpeechToken,
                  tokens.noTimestampsToken, tokens.specialTokenBegin, tokens.startOfPreviousToken,
                  tokens.startOfTranscriptToken, tokens.timeTokenBegin, tokens.transcribeToken,
                  tokens.translateToken, tokens.whitespaceToken});
    if (*logitsSize <= highest)
        refuse("Text decoder vocabulary of " + std::to_string(*logitsSize) +
               " tokens does not hold the tokenizer's special token " + std::to_string(highest));
}

}  // namespace Murmora::StageConsistency
