#include "Murmora/Inference/DecoderPrompt.h"

#include <algorithm>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ArrayElements.h"

namespace Murmora {

namespace {

// The last `limit` tokens (all when there are fewer), without special tokens. Trimming comes
// first, so the caps count the caller's tokens and dropping specials only shortens the result.
std::vector<int> lastOrdinaryTokens(const std::vector<int>& tokens, std::size_t limit,
                                    int specialTokenBegin) {
    const std::size_t start = tokens.size() > limit ? tokens.size() - limit : 0;
    std::vector<int> kept;
    std::copy_if(tokens.begin() + static_cast<std::ptrdiff_t>(start), tokens.end(),
                 std::back_inserter(kept), [&](int token) { return token < specialTokenBegin; });
    return kept;
}

}  // namespace

std::vector<int> decoderPrompt(const WhisperTokenizer& tokenizer, bool isModelMultilingual,
                               const std::optional<DecodingOptions>& options) {
    const SpecialTokens& special = tokenizer.specialTokens();
    std::vector<int> prompt{special.startOfTranscriptToken};
    if (!options)
        return prompt;
    if (isModelMultilingual) {
        const std::string language = options->language.value_or("en");
        prompt.push_back(tokenizer.tokenId("<|" + language + "|>").value_or(special.englishToken));
        const char* task =
            options->task == DecodingTask::translate ? "<|translate|>" : "<|transcribe|>";
        prompt.push_back(tokenizer.tokenId(task).value_or(special.transcribeToken));
    }
    prompt.push_back(options->withoutTimestamps ? special.noTimestampsToken
                                                : special.timeTokenBegin);
    if (options->promptTokens) {
        auto context =
            lastOrdinaryTokens(*options->promptTokens, maxPromptTokens, special.specialTokenBegin);
        if (!context.empty()) {
            context.insert(context.begin(), special.startOfPreviousToken);
            context.insert(context.end(), prompt.begin(), prompt.end());
            prompt = std::move(context);
        }
    }
    if (options->prefixTokens) {
        const int length = static_cast<int>(prompt.size());
        const int limit = std::max(0, std::min(maxPrefixTokens, maxPromptWithPrefix - length));
        const auto prefix = lastOrdinaryTokens(
            *options->prefixTokens, static_cast<std::size_t>(limit), special.specialTokenBegin);
        prompt.insert(prompt.end(), prefix.begin(), prefix.end());
    }
    return prompt;
}

DecodingInputs& prefillDecoderInputs(DecodingInputsType& inputs,
                                     const std::optional<DecodingOptions>& options,
                                     const WhisperTokenizer* tokenizer, bool isModelMultilingual) {
    if (tokenizer == nullptr)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    auto* decodingInputs = dynamic_cast<DecodingInputs*>(&inputs);
    if (decodingInputs == nullptr)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Unable to cast decoderInputs to DecodingInputs");
    decodingInputs->setInitialPrompt(decoderPrompt(*tokenizer, isModelMultilingual, options));
    ArrayElements::set(*decodingInputs->kvCacheUpdateMask(), 0, 1);
    ArrayElements::set(*decodingInputs->decoderKeyPaddingMask(), 0, 0);
    return *decodingInputs;
}

}  // namespace Murmora
