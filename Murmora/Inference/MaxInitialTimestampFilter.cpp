#include "Murmora/Inference/MaxInitialTimestampFilter.h"

#include <cmath>
#include <limits>
#include <string>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

MaxInitialTimestampFilter::MaxInitialTimestampFilter(
    std::shared_ptr<const TimestampRulesFilter> rules, int timeTokenBegin,
    int maxInitialTimestampIndex)
    : rules_(std::move(rules)),
      timeTokenBegin_(timeTokenBegin),
      maxInitialTimestampIndex_(maxInitialTimestampIndex) {}

MLMultiArray MaxInitialTimestampFilter::filterLogits(MLMultiArray logits,
                                                     const std::vector<int>& tokens) {
    const std::optional<int> begin = rules_->effectiveSampleBegin(tokens);
    if (!begin || static_cast<std::int64_t>(tokens.size()) != *begin)
        return logits;
    const std::int64_t size = logits.shape().back();
    const std::int64_t firstForbidden =
        static_cast<std::int64_t>(timeTokenBegin_) + maxInitialTimestampIndex_ + 1;
    if (firstForbidden < size)
        logits.fillLastDimension(
            TessaronCore::IndexRange{firstForbidden, size},
            static_cast<TessaronCore::Float16>(-std::numeric_limits<float>::infinity()));
    return logits;
}

std::optional<int> MaxInitialTimestampFilter::index(const DecodingOptions& options) {
    if (!options.maxInitialTimestamp)
        return std::nullopt;
    const float seconds = *options.maxInitialTimestamp;
    const float steps = seconds / Constants::secondsPerTimeToken;
    // A negative cap would forbid text tokens as well as every timestamp.
    if (!std::isfinite(steps) || steps < 0 ||
        steps >= static_cast<float>(std::numeric_limits<int>::max()))
        throw WhisperError(WhisperError::Case::decodingFailed,
                           "maxInitialTimestamp " + TessaronCore::Logging::describe(seconds) +
                               " is not a usable initial timestamp");
    return static_cast<int>(steps);
}

}  // namespace Murmora
