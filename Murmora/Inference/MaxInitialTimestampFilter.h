#pragma once

// The cap on a window's first timestamp: a window may not open later than the caller allows, so
// a decoder that would skip a stretch of speech at the window's start must begin near 0.00.

#include <memory>
#include <optional>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Inference/LogitsFilters.h"

namespace Murmora {

class MaxInitialTimestampFilter : public LogitsFiltering {
  public:
    // `rules` decides where sampling begins, so the cap applies exactly where the timestamp rules
    // see the first sampled token. Timestamps above timeTokenBegin + maxInitialTimestampIndex
    // are forbidden there.
    MaxInitialTimestampFilter(std::shared_ptr<const TimestampRulesFilter> rules, int timeTokenBegin,
                              int maxInitialTimestampIndex);
    MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) override;

    int maxInitialTimestampIndex() const { return maxInitialTimestampIndex_; }

    // The options' maxInitialTimestamp in timestamp steps of 0.02 s, truncated; absent when the
    // options set none. Throws WhisperError(decodingFailed) for a value that is negative, not
    // finite or too large for an index.
    static std::optional<int> index(const DecodingOptions& options);

  private:
    std::shared_ptr<const TimestampRulesFilter> rules_;
    int timeTokenBegin_;
    int maxInitialTimestampIndex_;
};

}  // namespace Murmora
