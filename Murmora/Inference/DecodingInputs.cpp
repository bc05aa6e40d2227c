#include "Murmora/Inference/DecodingInputs.h"

#include <algorithm>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ArrayElements.h"

namespace Murmora {

DecodingInputs::DecodingInputs(std::vector<int> initialPrompt, MLArrayRef inputIds,
                               MLArrayRef cacheLength, MLArrayRef keyCache, MLArrayRef valueCache,
                               MLArrayRef alignmentWeights, MLArrayRef kvCacheUpdateMask,
                               MLArrayRef decoderKeyPaddingMask)
    : initialPrompt_(std::move(initialPrompt)),
      inputIds_(std::move(inputIds)),
      cacheLength_(std::move(cacheLength)),
      keyCache_(std::move(keyCache)),
      valueCache_(std::move(valueCache)),
      alignmentWeights_(std::move(alignmentWeights)),
      kvCacheUpdateMask_(std::move(kvCacheUpdateMask)),
      decoderKeyPaddingMask_(std::move(decoderKeyPaddingMask)) {}

std::int64_t DecodingInputs::maxSequenceLength() const {
    return std::min(kvCacheUpdateMask_->count(), decoderKeyPaddingMask_->count());
}

void DecodingInputs::reset(int length) {
    const auto positions = maxSequenceLength();
    if (length < 1 || length > positions)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Reset length " + std::to_string(length) + " is outside the " +
                               std::to_string(positions) + " cache positions");
    ArrayElements::set(*cacheLength_, 0, 0);
    ArrayElements::set(*decoderKeyPaddingMask_, 0, 0);
    ArrayElements::set(*kvCacheUpdateMask_, 0, 1);
    for (int position = 1; position < length; ++position) {
        ArrayElements::set(*decoderKeyPaddingMask_, position, maskedPosition);
        ArrayElements::set(*kvCacheUpdateMask_, position, 0);
    }
}

void DecodingInputs::advanceMasks(int position) {
    const auto positions = maxSequenceLength();
    if (position < 0 || position + 1 >= positions)
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "Decoder position " + std::to_string(position + 1) +
                               " is beyond the cache length " + std::to_string(positions));
    ArrayElements::set(*decoderKeyPaddingMask_, position + 1, 0);
    ArrayElements::set(*kvCacheUpdateMask_, position, 0);
    ArrayElements::set(*kvCacheUpdateMask_, position + 1, 1);
}

}  // namespace Murmora
