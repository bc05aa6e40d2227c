#pragma once

// One run's decoder tensors: the token fed at a step, its position, the key-value cache, the
// collected cross-attention rows and the two masks. The text decoder makes them; the decoding loop
// mutates them in place, window after window.

#include <memory>
#include <vector>

#include "Murmora/Inference/ArrayElements.h"

namespace Murmora {

// What the window loop and the fallback see of a run's decoder inputs.
class DecodingInputsType {
  public:
    virtual ~DecodingInputsType() = default;

    virtual const std::vector<int>& initialPrompt() const = 0;
    virtual void setInitialPrompt(std::vector<int> prompt) = 0;
    virtual const MLArrayRef& inputIds() const = 0;
    virtual void setInputIds(MLArrayRef array) = 0;
    virtual const MLArrayRef& cacheLength() const = 0;
    virtual void setCacheLength(MLArrayRef array) = 0;

    // Restores the cache length and both masks to their state at creation for positions
    // 0..<length, leaving the cache contents for the padding mask to hide. Throws
    // WhisperError(prepareDecoderInputsFailed) for a length below 1 or beyond the masks.
    virtual void reset(int length) = 0;
};

class DecodingInputs : public DecodingInputsType {
  public:
    // The value a padding mask holds at positions that may not be attended to.
    static constexpr float maskedPosition = -10000;

    DecodingInputs(std::vector<int> initialPrompt, MLArrayRef inputIds, MLArrayRef cacheLength,
                   MLArrayRef keyCache, MLArrayRef valueCache, MLArrayRef alignmentWeights,
                   MLArrayRef kvCacheUpdateMask, MLArrayRef decoderKeyPaddingMask);

    const std::vector<int>& initialPrompt() const override { return initialPrompt_; }
    void setInitialPrompt(std::vector<int> prompt) override { initialPrompt_ = std::move(prompt); }
    const MLArrayRef& inputIds() const override { return inputIds_; }
    void setInputIds(MLArrayRef array) override { inputIds_ = std::move(array); }
    const MLArrayRef& cacheLength() const override { return cacheLength_; }
    void setCacheLength(MLArrayRef array) override { cacheLength_ = std::move(array); }
    virtual const MLArrayRef& keyCache() const { return keyCache_; }
    virtual void setKeyCache(MLArrayRef array) { keyCache_ = std::move(array); }
    virtual const MLArrayRef& valueCache() const { return valueCache_; }
    virtual void setValueCache(MLArrayRef array) { valueCache_ = std::move(array); }
    virtual const MLArrayRef& alignmentWeights() const { return alignmentWeights_; }
    virtual void setAlignmentWeights(MLArrayRef array) { alignmentWeights_ = std::move(array); }
    virtual const MLArrayRef& kvCacheUpdateMask() const { return kvCacheUpdateMask_; }
    virtual void setKvCacheUpdateMask(MLArrayRef array) { kvCacheUpdateMask_ = std::move(array); }
    virtual const MLArrayRef& decoderKeyPaddingMask() const { return decoderKeyPaddingMask_; }
    virtual void setDecoderKeyPaddingMask(MLArrayRef array) {
        decoderKeyPaddingMask_ = std::move(array);
    }

    void reset(int length) override;

    // The cache positions S: the length of the masks.
    std::int64_t maxSequenceLength() const;

    // Moves the masks on after the step at `position` stored its keys and values: the next
    // position becomes visible and the one to write. Throws WhisperError(decodingFailed) when
    // position + 1 lies beyond the masks, before anything is written.
    void advanceMasks(int position);

  private:
    std::vector<int> initialPrompt_;
    MLArrayRef inputIds_;
    MLArrayRef cacheLength_;
    MLArrayRef keyCache_;
    MLArrayRef valueCache_;
    MLArrayRef alignmentWeights_;
    MLArrayRef kvCacheUpdateMask_;
    MLArrayRef decoderKeyPaddingMask_;
};

}  // namespace Murmora
