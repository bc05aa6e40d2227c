// Language detection: one decoder step from the start of transcript, with only the language
// tokens left to choose from.

#include <chrono>
#include <string>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/TokenizerConstants.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "Murmora/Utilities/PipelineClock.h"
#include "Platform/Async/Cancellation.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;
[[noreturn]] void refuseInputs() {
    throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                       "DecodingInputsType must be DecodingInputs");
}

}  // namespace

std::string TextDecoder::languageCode(const WhisperTokenizer& tokenizer, int token) {
    const std::string text = tokenizer.decode({token});
    const auto first = text.find_first_not_of(Constants::tokenMarkerCharacters);
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(Constants::tokenMarkerCharacters);
    return text.substr(first, last - first + 1);
}

Async::Task<DecodingResult> TextDecoder::detectLanguage(MLArrayRef encoderOutput,
                                                        std::shared_ptr<DecodingInputsType> inputs,
                                                        std::shared_ptr<TokenSampling> sampler,
                                                        DecodingOptions, float) {
    // A cancelled run ends here as cancelled, whatever state the model is in, so that callers
    // never mistake it for a failed detection.
    co_await Async::checkCancellation();
    const std::shared_ptr<WhisperTokenizer> tokenizer = tokenizer_;
    if (!tokenizer)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    const std::optional<int> vocabularySize = logitsSize();
    if (!vocabularySize)
        throw WhisperError(WhisperError::Case::modelsUnavailable,
                           "Failed to read logits size from model");
    const int startOfTranscript = tokenizer->specialTokens().startOfTranscriptToken;
    const std::vector<int> prompt{startOfTranscript};
    std::shared_ptr<LanguageLogitsFilter> filter = languageLogitsFilter();
    if (!filter) {
        filter = std::make_shared<LanguageLogitsFilter>(tokenizer->allLanguageTokens(),
                                                        *vocabularySize, 0);
        setLanguageLogitsFilter(filter);
    }
    if (!inputs)
        refuseInputs();
    ArrayElements::set(*inputs->inputIds(), 0, static_cast<float>(startOfTranscript));
    ArrayElements::set(*inputs->cacheLength(), 0, 0);

    const auto predictionStart = SteadyClock::now();
    Logging::debug("Detecting language...");
    if (!encoderOutput)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Input must be MLMultiArray");
    const auto decodingInputs = std::dynamic_pointer_cast<DecodingInputs>(inputs);
    if (!decodingInputs)
        refuseInputs();
    if (!sampler)
        throw WhisperError(WhisperError::Case::decodingFailed, "Token sampler is unavailable");
    TextDecoderMLMultiArrayInputType step = stepInput(*decodingInputs, encoderOutput);
    const std::optional<TextDecoderMLMultiArrayOutputType> output =
        co_await predictLogits(std::move(step));
    if (!output || !output->logits) {
        Logging::error("Unable to decode logits");
        throw WhisperError(WhisperError::Case::decodingLogitsFailed,
                           "Unable to decode logits from the model output");
    }
    const double predictionTime = secondsSince(predictionStart);

    const MLMultiArray logits = filter->filterLogits(*output->logits, prompt);
    const auto samplingStart = SteadyClock::now();
    const SamplingResult sampled = sampler->update(prompt, logits, {0.0f});
    const double samplingTime = secondsSince(samplingStart);
    if (sampled.tokens.empty())
        throw WhisperError(WhisperError::Case::decodingFailed, "Token sampler returned no token");

    const auto& languageTokens = tokenizer->allLanguageTokens();
    DecodingResult result;
    for (std::size_t i = 0; i < sampled.tokens.size(); ++i) {
        if (!languageTokens.contains(sampled.tokens[i]))
            continue;
        const float logProb = i < sampled.logProbs.size() ? sampled.logProbs[i] : 0.0f;
        result.languageProbs[languageCode(*tokenizer, sampled.tokens[i])] = logProb;
    }
    result.language = languageCode(*tokenizer, sampled.tokens.back());
    if (Constants::allLanguageCodes().contains(result.language)) {
        Logging::debug("Detected language: " + result.language);
    } else {
        Logging::error("Detected language " + result.language +
                       " is not supported, defaulting to " + std::string(Constants::englishCode));
        result.language = std::string(Constants::englishCode);
    }
    TranscriptionTimings timings;
    timings.decodingPredictions = predictionTime;
    timings.decodingSampling = samplingTime;
    result.timings = timings;
    co_return result;
}

}  // namespace Murmora
