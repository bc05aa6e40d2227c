#pragma once

// A text decoder that plays back a script: every decode returns the next scripted result (or
// throws the next scripted error), every language detection the next scripted language. It records
// what each call was given, so tests can follow the window loop's decisions without a model. Its
// decoder inputs are real ones (a 224-position cache two wide), and each decode marks them as
// used, so a test sees whether the loop reset them in between.

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Inference/DecodingInputs.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"

namespace MurmoraTestSupport {

using Murmora::DecodingOptions;
using Murmora::DecodingResult;
using Murmora::MLArrayRef;

// A decoding result with the given tokens; `reason` set gives it that fallback verdict.
inline DecodingResult scriptedResult(std::vector<int> tokens, std::string language = "en",
                                     std::optional<std::string> fallbackReason = std::nullopt) {
    DecodingResult result;
    result.tokens = std::move(tokens);
    result.tokenLogProbs.resize(result.tokens.size());
    result.language = std::move(language);
    result.avgLogProb = -0.2f;
    result.compressionRatio = 1.5f;
    if (fallbackReason) {
        const bool silence = *fallbackReason == "silence";
        result.fallback = Murmora::DecodingFallback{!silence, *fallbackReason};
    }
    return result;
}

class ScriptedTextDecoder : public Murmora::TextDecoding {
  public:
    // What one decode call was handed.
    struct DecodeCall {
        float temperature = 0;
        std::optional<std::string> language;
        std::vector<int> initialPrompt;
        // Element 0 of the inputs' cache length when the call began: 0 right after a reset.
        float cacheLengthAtStart = 0;
        MLArrayRef encoderOutput;
        bool hasCallback = false;
    };
    struct DetectCall {
        float temperature = 0;
        float samplerTemperature = 0;
        std::optional<std::string> language;
    };

    // Decode outcomes in call order; running out fails the call.
    std::deque<std::variant<DecodingResult, std::exception_ptr>> decodeScript;
    // Detected languages in call order; an error is thrown instead; running out fails the call.
    std::deque<std::variant<std::string, std::exception_ptr>> detectScript;

    std::vector<DecodeCall> decodeCalls;
    std::vector<DetectCall> detectCalls;
    // The language of the options each prefill was given.
    std::vector<std::optional<std::string>> prefillLanguages;
    // What the progress callback answered, one entry per decode that had a callback.
    std::vector<std::optional<bool>> callbackAnswers;

    void script(DecodingResult result) { decodeScript.emplace_back(std::move(result)); }
    void scriptError(std::exception_ptr error) { decodeScript.emplace_back(std::move(error)); }

    std::shared_ptr<Murmora::WhisperTokenizer> tokenizer() const override { return tokenizer_; }
    void setTokenizer(std::shared_ptr<Murmora::WhisperTokenizer> tokenizer) override {
        tokenizer_ = std::move(tokenizer);
    }
    bool isModelMultilingual() const override { return multilingual_; }
    void setIsModelMultilingual(bool multilingual) override { multilingual_ = multilingual; }
    bool supportsWordTimestamps() const override { return true; }
    std::optional<int> logitsSize() const override { return 200; }
    const std::vector<std::shared_ptr<Murmora::LogitsFiltering>>& logitsFilters() const override {
        return filters_;
    }
    void setLogitsFilters(std::vector<std::shared_ptr<Murmora::LogitsFiltering>> filters) override {
        filters_ = std::move(filters);
    }
    std::optional<int> kvCacheEmbedDim() const override { return 2; }
    std::optional<int> kvCacheMaxSequenceLength() const override { return 224; }
    std::optional<int> windowSize() const override { return 3; }
    std::optional<int> embedSize() const override { return 2; }

    Async::Task<std::optional<Murmora::TextDecoderMLMultiArrayOutputType>> predictLogits(
        Murmora::TextDecoderMLMultiArrayInputType) override {
        throw std::logic_error("the scripted decoder runs no model");
    }

    // Sets the prompt to start of transcript, the language's token when a language is given, and
    // transcribe.
    Async::Task<std::shared_ptr<Murmora::DecodingInputs>> prefill(
        std::shared_ptr<Murmora::DecodingInputsType> inputs,
        std::optional<DecodingOptions> options) override {
        const std::optional<std::string> language = options ? options->language : std::nullopt;
        prefillLanguages.push_back(language);
        const auto& special = tokenizer_->specialTokens();
        std::vector<int> prompt{special.startOfTranscriptToken};
        if (language)
            prompt.push_back(tokenizer_->tokenId("<|" + *language + "|>").value_or(-1));
        prompt.push_back(special.transcribeToken);
        inputs->setInitialPrompt(prompt);
        co_return std::dynamic_pointer_cast<Murmora::DecodingInputs>(inputs);
    }

    Async::Task<DecodingResult> decode(MLArrayRef encoderOutput,
                                       std::shared_ptr<Murmora::DecodingInputsType> inputs,
                                       std::shared_ptr<Murmora::TokenSampling> sampler,
                                       DecodingOptions options,
                                       Murmora::TranscriptionCallback callback) override {
        DecodeCall call;
        call.temperature = samplerTemperature(*sampler);
        call.language = options.language;
        call.initialPrompt = inputs->initialPrompt();
        call.cacheLengthAtStart = Murmora::ArrayElements::get(*inputs->cacheLength(), 0);
        call.encoderOutput = encoderOutput;
        call.hasCallback = static_cast<bool>(callback);
        decodeCalls.push_back(call);
        if (decodeScript.empty())
            throw std::logic_error("decode script used up");
        auto next = std::move(decodeScript.front());
        decodeScript.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*error);
        DecodingResult result = std::get<DecodingResult>(std::move(next));

        // As a real decode would, leave the cache holding the window's tokens.
        Murmora::ArrayElements::set(*inputs->cacheLength(), 0,
                                    static_cast<float>(result.tokens.size()));
        result.temperature = call.temperature;
        if (callback) {
            Murmora::TranscriptionProgress progress;
            progress.tokens = result.tokens;
            callbackAnswers.push_back(callback(progress));
        }
        co_return result;
    }

    Async::Task<DecodingResult> detectLanguage(MLArrayRef,
                                               std::shared_ptr<Murmora::DecodingInputsType>,
                                               std::shared_ptr<Murmora::TokenSampling> sampler,
                                               DecodingOptions options,
                                               float temperature) override {
        detectCalls.push_back({temperature, samplerTemperature(*sampler), options.language});
        if (detectScript.empty())
            throw std::logic_error("detection script used up");
        auto next = std::move(detectScript.front());
        detectScript.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*error);
        DecodingResult result;
        result.language = std::get<std::string>(next);
        Murmora::TranscriptionTimings timings;
        timings.decodingPredictions = 0.25;
        timings.decodingSampling = 0.125;
        result.timings = timings;
        co_return result;
    }

  private:
    static float samplerTemperature(const Murmora::TokenSampling& sampler) {
        const auto* greedy = dynamic_cast<const Murmora::GreedyTokenSampler*>(&sampler);
        return greedy ? static_cast<float>(greedy->temperature()) : -1.0f;
    }

    std::shared_ptr<Murmora::WhisperTokenizer> tokenizer_;
    bool multilingual_ = false;
    std::vector<std::shared_ptr<Murmora::LogitsFiltering>> filters_;
};

}  // namespace MurmoraTestSupport
