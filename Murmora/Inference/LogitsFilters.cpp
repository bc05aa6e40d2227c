#include "Murmora/Inference/LogitsFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Float16;
using TessaronCore::IndexRange;
using TessaronCore::Logging;

const Float16 negativeInfinity = static_cast<Float16>(-std::numeric_limits<float>::infinity());

std::vector<std::int64_t> tokenIndex(int token) {
    return {0, 0, token};
}

std::int64_t vocabularySize(const MLMultiArray& logits) {
    return logits.shape().back();
}

// Masks ids [lower, upper) clamped to the vocabulary, as one contiguous run.
void suppressRange(MLMultiArray& logits, std::int64_t lower, std::int64_t upper) {
    const std::int64_t size = vocabularySize(logits);
    lower = std::clamp<std::int64_t>(lower, 0, size);
    upper = std::clamp<std::int64_t>(upper, 0, size);
    if (lower < upper)
        logits.fillLastDimension(IndexRange{lower, upper}, negativeInfinity);
}

}  // namespace

SuppressTokensFilter::SuppressTokensFilter(std::vector<int> suppressTokens)
    : suppressTokens_(std::move(suppressTokens)) {
    suppressTokenIndexes_.reserve(suppressTokens_.size());
    for (int token : suppressTokens_)
        suppressTokenIndexes_.push_back(tokenIndex(token));
    const bool hasNegative =
        std::any_of(suppressTokens_.begin(), suppressTokens_.end(), [](int t) { return t < 0; });
    if (hasNegative)
        Logging::debug(
            "SuppressTokensFilter: ignoring negative ids in suppressTokens; the -1 sentinel "
            "(suppress default non-speech tokens) is not supported");
}

MLMultiArray SuppressTokensFilter::filterLogits(MLMultiArray logits, const std::vector<int>&) {
    logits.fill(suppressTokenIndexes_, negativeInfinity);
    return logits;
}

SuppressBlankFilter::SuppressBlankFilter(SpecialTokens specialTokens, int sampleBegin)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      suppressTokenIndexes_{tokenIndex(specialTokens.whitespaceToken),
                            tokenIndex(specialTokens.endToken)} {}

MLMultiArray SuppressBlankFilter::filterLogits(MLMultiArray logits,
                                               const std::vector<int>& tokens) {
    if (static_cast<int>(tokens.size()) == sampleBegin_)
        logits.fill(suppressTokenIndexes_, negativeInfinity);
    return logits;
}

TimestampRulesFilter::TimestampRulesFilter(SpecialTokens specialTokens, int sampleBegin,
                                           std::optional<int> maxInitialTimestampIndex,
                                           bool isModelMultilingual)
    : specialTokens_(specialTokens),
      sampleBegin_(sampleBegin),
      maxInitialTimestampIndex_(maxInitialTimestampIndex),
      isModelMultilingual_(isModelMultilingual) {}

std::optional<int> TimestampRulesFilter::effectiveSampleBegin(
    const std::vector<int>& tokens) const {
    if (!isModelMultilingual_)
        return sampleBegin_;
    const std::size_t searched = std::min<std::size_t>(3, tokens.size());
    for (std::size_t position = 0; position < searched; ++position) {
        const int token = tokens[position];
        if (token == specialTokens_.transcribeToken || token == specialTokens_.translateToken)
            return std::max(static_cast<int>(position) + 1, sampleBegin_);
    }
    return std::nullopt;
}

MLMultiArray TimestampRulesFilter::filterLogits(MLMultiArray logits,
                                                const std::vector<int>& tokens) {
    const std::optional<int> begin = effectiveSampleBegin(tokens);
    const int count = static_cast<int>(tokens.size());
    if (!begin || count < *begin)
        return logits;

    const int timeBegin = specialTokens_.timeTokenBegin;
    const std::int64_t size = vocabularySize(logits);
    logits.fill({tokenIndex(specialTokens_.noTimestampsToken)}, negativeInfinity);

    if (count > *begin) {
        const auto sampledBegin = tokens.begin() + *begin;
        const bool lastIsTimestamp = tokens.back() >= timeBegin;
        const bool penultimateIsTimestamp = count - *begin < 2 || tokens[count - 2] >= timeBegin;
        if (lastIsTimestamp && penultimateIsTimestamp)
            suppressRange(logits, timeBegin, size);
        else if (lastIsTimestamp)
            suppressRange(logits, 0, specialTokens_.endToken);

        // The last timestamp sampled so far bounds the next one from below.
        const auto lastTimestamp = std::find_if(std::make_reverse_iterator(tokens.end()),
                                                std::make_reverse_iterator(sampledBegin),
                                                [&](int token) { return token >= timeBegin; });
        if (lastTimestamp != std::make_reverse_iterator(sampledBegin)) {
            const bool closesPair = lastIsTimestamp && !penultimateIsTimestamp;
            const std::int64_t bound = closesPair ? *lastTimestamp : *lastTimestamp + 1;
            suppressRange(logits, timeBegin, bound);
        }
    }

    if (timestampMassDominates(logits, timeBegin))
        suppressRange(logits, 0, timeBegin);
    return logits;
}

bool timestampMassDominates(const MLMultiArray& logits, int timeTokenBegin) {
    const std::int64_t size = vocabularySize(logits);
    const std::int64_t timeOffset = logits.linearOffset({0, 0, timeTokenBegin});
    if (timeOffset <= 0 || timeOffset >= size)
        return false;
    const Float16* values = logits.data<Float16>();

    // Log-softmax in fp32, kept as fp16 like the model's own arithmetic; the two reductions then
    // run over the fp16 values and are rounded to fp16 before the comparison.
    float maximum = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < size; ++i)
        maximum = std::max(maximum, static_cast<float>(values[i]));
    if (!std::isfinite(maximum))
        return false;
    double sum = 0;
    for (std::int64_t i = 0; i < size; ++i)
        sum += std::exp(static_cast<double>(values[i]) - maximum);
    const float logNormaliser = maximum + static_cast<float>(std::log(sum));
    std::vector<Float16> logProbs(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < size; ++i)
        logProbs[i] = static_cast<Float16>(static_cast<float>(values[i]) - logNormaliser);

    float timestampMaximum = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = timeOffset; i < size; ++i)
        timestampMaximum = std::max(timestampMaximum, static_cast<float>(logProbs[i]));
    if (!std::isfinite(timestampMaximum))
        return false;
    double timestampSum = 0;
    for (std::int64_t i = timeOffset; i < size; ++i)
        timestampSum += std::exp(static_cast<double>(logProbs[i]) - timestampMaximum);
    const auto timestampMass =
        static_cast<Float16>(timestampMaximum + static_cast<float>(std::log(timestampSum)));
    const Float16 bestText = *std::max_element(logProbs.begin(), logProbs.begin() + timeOffset);
    return timestampMass > bestText;
}

LanguageLogitsFilter::LanguageLogitsFilter(std::set<int> allLanguageTokens, int logitsDim,
                                           int sampleBegin)
    : allLanguageTokens_(std::move(allLanguageTokens)),
      logitsDim_(logitsDim),
      sampleBegin_(sampleBegin) {
    for (int token = 0; token < logitsDim_; ++token) {
        if (!allLanguageTokens_.contains(token))
            nonLanguageTokenIndexes_.push_back(tokenIndex(token));
    }
}

MLMultiArray LanguageLogitsFilter::filterLogits(MLMultiArray logits,
                                                const std::vector<int>& tokens) {
    if (static_cast<int>(tokens.size()) >= sampleBegin_)
        logits.fill(nonLanguageTokenIndexes_, negativeInfinity);
    return logits;
}

}  // namespace Murmora
