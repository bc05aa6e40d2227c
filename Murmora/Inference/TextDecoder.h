#pragma once

// The text decoder stage: one run of the compiled decoder per token, with the key-value cache
// kept outside the model in arrays the decoder owns for a window and updates in place after every
// step. The prompt assembly, the token loop and language detection are built on these pieces.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Inference/DecodingInputs.h"
#include "Murmora/Models/WhisperMLModel.h"
#include "Platform/Async/Task.h"
#include "TessaronCore/Concurrency/EarlyStopActor.h"
#include "TessaronCore/Concurrency/UnfairLock.h"

namespace Murmora {

class LogitsFiltering;
class LanguageLogitsFilter;
class TokenSampling;
class WhisperTokenizer;

// The seven decoder inputs of one step.
struct TextDecoderMLMultiArrayInputType {
    MLArrayRef inputIds;
    MLArrayRef cacheLength;
    MLArrayRef keyCache;
    MLArrayRef valueCache;
    MLArrayRef kvCacheUpdateMask;
    MLArrayRef encoderOutputEmbeds;
    MLArrayRef decoderKeyPaddingMask;
};

// The step inputs of a window's decoder tensors and its encoder output.
TextDecoderMLMultiArrayInputType stepInput(const DecodingInputs& inputs, MLArrayRef encoderOutput);

// One step's outputs. The cache holds the keys and values of the new position only, and the
// step's cross-attention row when the model gives one.
struct TextDecoderMLMultiArrayOutputType {
    MLArrayRef logits;
    std::optional<DecodingCache> cache;
};

class TextDecoding {
  public:
    virtual ~TextDecoding() = default;

    virtual std::shared_ptr<WhisperTokenizer> tokenizer() const = 0;
    virtual void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) = 0;
    virtual bool isModelMultilingual() const = 0;
    virtual void setIsModelMultilingual(bool multilingual) = 0;
    virtual bool supportsWordTimestamps() const = 0;
    // V: the vocabulary size.
    virtual std::optional<int> logitsSize() const = 0;
    virtual const std::vector<std::shared_ptr<LogitsFiltering>>& logitsFilters() const = 0;
    virtual void setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>> filters) = 0;
    // E: the width of one cache position.
    virtual std::optional<int> kvCacheEmbedDim() const = 0;
    // S: the cache positions.
    virtual std::optional<int> kvCacheMaxSequenceLength() const = 0;
    // F: the encoder positions the decoder attends to.
    virtual std::optional<int> windowSize() const = 0;
    virtual std::optional<int> embedSize() const = 0;

    // One step. Without a model: an output whose logits and cache are absent. Throws
    // Async::CancellationError when the task is cancelled, the prediction's errors, and
    // WhisperError(decodingLogitsFailed) when the model leaves out a required output.
    virtual Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> predictLogits(
        TextDecoderMLMultiArrayInputType input) = 0;

    // A window's tensors sized from the model (caches [1, E, 1, S], alignment rows [S, F], masks
    // [1, S]) with position 0 open and targeted. Throws WhisperError(prepareDecoderInputsFailed)
    // naming the first dimension the model does not give.
    virtual std::shared_ptr<DecodingInputs> prepareDecoderInputs(std::vector<int> prompt);

    // Assembles the window's prompt into the inputs and opens position 0; returns the inputs to
    // decode with from then on. Throws WhisperError(tokenizerUnavailable) without a tokenizer and
    // WhisperError(prepareDecoderInputsFailed) when the inputs are not DecodingInputs.
    virtual Async::Task<std::shared_ptr<DecodingInputs>> prefill(
        std::shared_ptr<DecodingInputsType> inputs, std::optional<DecodingOptions> options);

    // Decodes one window: feeds the inputs' initial prompt, then samples until the end token, the
    // token budget, a too improbable first token or a stop asked by `callback`. The inputs' arrays
    // are updated in place; the result's cache refers to them. Throws WhisperError
    // (tokenizerUnavailable, prepareDecoderInputsFailed, decodingLogitsFailed, decodingFailed),
    // Async::CancellationError and the prediction's errors.
    virtual Async::Task<DecodingResult> decode(MLArrayRef encoderOutput,
                                               std::shared_ptr<DecodingInputsType> inputs,
                                               std::shared_ptr<TokenSampling> sampler,
                                               DecodingOptions options,
                                               TranscriptionCallback callback) = 0;

    // One step from the start-of-transcript token among the language tokens only; the result
    // carries the language, its log-probability and the step's timings. Writes only element 0 of
    // the inputs' inputIds and cacheLength. Throws like `decode`, and
    // WhisperError(modelsUnavailable) when the vocabulary size is unknown.
    virtual Async::Task<DecodingResult> detectLanguage(MLArrayRef encoderOutput,
                                                       std::shared_ptr<DecodingInputsType> inputs,
                                                       std::shared_ptr<TokenSampling> sampler,
                                                       DecodingOptions options,
                                                       float temperature) = 0;

    // Copies one step's key and value updates [1, E, 1, n] into the caches [1, E, 1, S] at
    // positions insertAtIndex..<insertAtIndex + n, as raw fp16 elements. Throws
    // WhisperError(decodingFailed), writing nothing, when the positions leave the cache, the
    // shapes disagree or an array is not fp16.
    static void updateKVCache(TessaronCore::MLMultiArray& keyTensor,
                              const TessaronCore::MLMultiArray& keySlice,
                              TessaronCore::MLMultiArray& valueTensor,
                              const TessaronCore::MLMultiArray& valueSlice, int insertAtIndex);
};

class TextDecoder : public TextDecoding, public WhisperMLModel {
  public:
    // Every window needs this many cache positions: the token loop writes up to position 223.
    static constexpr int minimumCacheLength = 224;

    TextDecoder() = default;

    std::shared_ptr<ML::MLModel> model() const override { return model_.get(); }
    void setModel(std::shared_ptr<ML::MLModel> model) override { model_.set(std::move(model)); }

    std::shared_ptr<WhisperTokenizer> tokenizer() const override { return tokenizer_; }
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer) override {
        tokenizer_ = std::move(tokenizer);
    }
    bool isModelMultilingual() const override { return isModelMultilingual_; }
    void setIsModelMultilingual(bool multilingual) override { isModelMultilingual_ = multilingual; }
    const std::vector<std::shared_ptr<LogitsFiltering>>& logitsFilters() const override {
        return logitsFilters_;
    }
    void setLogitsFilters(std::vector<std::shared_ptr<LogitsFiltering>> filters) override {
        logitsFilters_ = std::move(filters);
    }
    const std::shared_ptr<TessaronCore::EarlyStopActor>& earlyStopActor() const {
        return earlyStopActor_;
    }
    // Built by the first language detection; detections may run on several tasks at once.
    std::shared_ptr<LanguageLogitsFilter> languageLogitsFilter() const {
        return languageLogitsFilter_.get();
    }
    void setLanguageLogitsFilter(std::shared_ptr<LanguageLogitsFilter> filter) {
        languageLogitsFilter_.set(std::move(filter));
    }

    bool supportsWordTimestamps() const override;
    std::optional<int> logitsSize() const override;
    std::optional<int> kvCacheEmbedDim() const override;
    std::optional<int> kvCacheMaxSequenceLength() const override;
    std::optional<int> windowSize() const override;
    std::optional<int> embedSize() const override;

    // Also drops the language filter, which depends on the model's vocabulary size.
    void unloadModel() override;

    Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> predictLogits(
        TextDecoderMLMultiArrayInputType input) override;

    Async::Task<DecodingResult> decode(MLArrayRef encoderOutput,
                                       std::shared_ptr<DecodingInputsType> inputs,
                                       std::shared_ptr<TokenSampling> sampler,
                                       DecodingOptions options,
                                       TranscriptionCallback callback) override;
    Async::Task<DecodingResult> detectLanguage(MLArrayRef encoderOutput,
                                               std::shared_ptr<DecodingInputsType> inputs,
                                               std::shared_ptr<TokenSampling> sampler,
                                               DecodingOptions options, float temperature) override;

    // The filters of one window, applied in this order: the stored filters, then blank and token
    // suppression when asked for, then the timestamp rules unless timestamps are off.
    virtual std::vector<std::shared_ptr<LogitsFiltering>> windowLogitsFilters(
        const DecodingOptions& options, int sampleBegin, const WhisperTokenizer& tokenizer) const;

    // A language token's code: its text without the "<|" and "|>" around it.
    static std::string languageCode(const WhisperTokenizer& tokenizer, int token);

    // Where progress callbacks run, off the decoding task; the shared pool unless set.
    void setCallbackExecutor(Async::Executor& executor) { callbackExecutor_ = &executor; }

    // The same step on the seven arrays; absent without a model.
    virtual Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> predictLogits(
        MLArrayRef inputIds, MLArrayRef cacheLength, MLArrayRef keyCache, MLArrayRef valueCache,
        MLArrayRef kvCacheUpdateMask, MLArrayRef encoderOutputEmbeds,
        MLArrayRef decoderKeyPaddingMask);

    // Copies one step's cross-attention row [1, F] into row insertAtIndex + 1 of the collected
    // weights [S, F]. Throws WhisperError(decodingFailed), writing nothing, when that row is beyond
    // the weights, the row is too short or an array is not fp16.
    static void updateAlignmentWeights(TessaronCore::MLMultiArray& alignmentTensor,
                                       const TessaronCore::MLMultiArray& alignmentSlice,
                                       int insertAtIndex);

    // Logs the first cache positions of the inputs at debug level.
    void debugDecoderInputs(const DecodingInputs& inputs) const;

  protected:
    // Refuses, with WhisperError(modelsUnavailable), a decoder whose cache has fewer than
    // minimumCacheLength positions.
    void checkLoadedModel(const ML::MLModel& model) const override;

  private:
    TessaronCore::Protected<std::shared_ptr<ML::MLModel>> model_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    bool isModelMultilingual_ = false;
    std::vector<std::shared_ptr<LogitsFiltering>> logitsFilters_;
    std::shared_ptr<TessaronCore::EarlyStopActor> earlyStopActor_ =
        std::make_shared<TessaronCore::EarlyStopActor>();
    TessaronCore::Protected<std::shared_ptr<LanguageLogitsFilter>> languageLogitsFilter_;
    Async::Executor* callbackExecutor_ = &Async::ThreadPool::shared();
};

}  // namespace Murmora
