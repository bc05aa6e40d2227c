#include "TembraApp/Transcription/DecodeFilters.h"

#include <cmath>
#include <limits>
#include <string>

#include "Murmora/Engine/Murmora.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Transcription/NonSpeechMarker.h"

namespace TembraApp {

namespace decode_filters_detail {

using ML::MLMultiArrayDataType;
using Murmora::MLMultiArray;

bool isFloatLogits(const MLMultiArray& logits) {
    const auto type = logits.dataType();
    return logits.isContiguous() &&
           (type == MLMultiArrayDataType::float16 || type == MLMultiArrayDataType::float32 ||
            type == MLMultiArrayDataType::float64);
}

template <class T>
std::optional<NoSpeechLogitsObserver::Observation> measureTyped(const T* values, std::int64_t count,
                                                                std::int64_t token) {
    double maximum = -std::numeric_limits<double>::infinity();
    std::int64_t argmax = -1;
    for (std::int64_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(values[i]);
        if (std::isfinite(v) && (argmax < 0 || v > maximum)) {
            maximum = v;
            argmax = i;
        }
    }
    if (argmax < 0)
        return std::nullopt;
    double sum = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(values[i]);
        if (std::isfinite(v))
            sum += std::exp(v - maximum);
    }
    const double own = static_cast<double>(values[token]);
    const double probability = std::isfinite(own) && sum > 0 ? std::exp(own - maximum) / sum : 0;
    return NoSpeechLogitsObserver::Observation{probability, 0, argmax};
}

// The element type's own negative infinity (std::numeric_limits knows no _Float16).
template <class T>
void forceEnd(T* values, std::int64_t count, std::int64_t endToken) {
    const T negativeInfinity = static_cast<T>(-std::numeric_limits<double>::infinity());
    for (std::int64_t i = 0; i < count; ++i)
        values[i] = negativeInfinity;
    values[endToken] = T(0);
}

const TembraCore::TembraLogger& log() {
    static const TembraCore::TembraLogger logger("transcription");
    return logger;
}

}  // namespace decode_filters_detail

std::optional<NoSpeechLogitsObserver::Observation> NoSpeechLogitsObserver::measure(
    const Murmora::MLMultiArray& logits, std::int64_t token) {
    using namespace decode_filters_detail;
    const std::int64_t count = logits.count();
    if (token < 0 || token >= count || !isFloatLogits(logits))
        return std::nullopt;
    switch (logits.dataType()) {
        case MLMultiArrayDataType::float16:
            return measureTyped(logits.data<ML::Float16>(), count, token);
        case MLMultiArrayDataType::float32:
            return measureTyped(logits.data<float>(), count, token);
        default:
            return measureTyped(logits.data<double>(), count, token);
    }
}

Murmora::MLMultiArray NoSpeechLogitsObserver::filterLogits(Murmora::MLMultiArray logits,
                                                           const std::vector<int>&) {
    std::lock_guard guard(lock_);
    const std::int64_t step = calls_++;
    if (observed_)
        return logits;
    if (auto measured = measure(logits, noSpeechToken_)) {
        measured->step = step;
        observed_ = *measured;
    }
    return logits;
}

void NoSpeechLogitsObserver::reset() {
    std::lock_guard guard(lock_);
    observed_.reset();
    calls_ = 0;
}

std::optional<NoSpeechLogitsObserver::Observation> NoSpeechLogitsObserver::observation() const {
    std::lock_guard guard(lock_);
    return observed_;
}

std::optional<double> NoSpeechLogitsObserver::noSpeechProbability() const {
    std::lock_guard guard(lock_);
    if (!observed_)
        return std::nullopt;
    return observed_->probability;
}

Murmora::MLMultiArray RepetitionGuardFilter::filterLogits(Murmora::MLMultiArray logits,
                                                          const std::vector<int>& tokens) {
    using namespace decode_filters_detail;
    const std::int64_t count = logits.count();
    if (endToken_ < 0 || endToken_ >= count || !isFloatLogits(logits))
        return logits;
    bool looping = false;
    {
        std::lock_guard guard(lock_);
        if (!cycle_) {
            std::vector<std::int64_t> text;
            text.reserve(tokens.size());
            for (int token : tokens) {
                if (token < specialTokenBegin_)
                    text.push_back(token);
            }
            cycle_ = TembraCore::TokenCycleDetector::detect(text);
        }
        looping = cycle_.has_value();
    }
    if (!looping)
        return logits;
    switch (logits.dataType()) {
        case MLMultiArrayDataType::float16:
            forceEnd(logits.data<ML::Float16>(), count, endToken_);
            break;
        case MLMultiArrayDataType::float32:
            forceEnd(logits.data<float>(), count, endToken_);
            break;
        default:
            forceEnd(logits.data<double>(), count, endToken_);
            break;
    }
    return logits;
}

void RepetitionGuardFilter::reset() {
    std::lock_guard guard(lock_);
    cycle_.reset();
}

std::optional<TembraCore::TokenCycleDetector::Cycle> RepetitionGuardFilter::detectedCycle() const {
    std::lock_guard guard(lock_);
    return cycle_;
}

std::optional<RepetitionGuardFilter::LoopVerdict> RepetitionGuardFilter::loopVerdict(
    const std::vector<Murmora::TranscriptionSegment>& segments) const {
    const auto cycle = detectedCycle();
    if (!cycle)
        return std::nullopt;
    std::vector<std::int64_t> counts;
    counts.reserve(segments.size());
    for (const auto& segment : segments) {
        std::int64_t text = 0;
        for (int token : segment.tokens)
            text += token < specialTokenBegin_ ? 1 : 0;
        counts.push_back(text);
    }
    std::int64_t loopLength = 0;
    if (__builtin_mul_overflow(cycle->period, cycle->repeats, &loopLength)) {
        std::fprintf(stderr, "fatal: token loop length overflows\n");
        std::abort();
    }
    return LoopVerdict{*cycle,
                       TembraCore::TokenCycleDetector::trailingSegmentCount(counts, loopLength)};
}

namespace TranscriptionAssembly {

std::optional<DecodeFilters> installDecodeFilters(Murmora::Murmora& murmora) {
    using decode_filters_detail::log;
    const auto tokenizer = murmora.tokenizer();
    const auto decoder = murmora.textDecoder();
    if (!tokenizer || !decoder) {
        log().error(
            "transcription assembly: tokenizer unavailable — no-speech gate, repetition guard and "
            "non-speech suppression disabled for this session");
        return std::nullopt;
    }
    const Murmora::SpecialTokens special = tokenizer->specialTokens();
    const std::vector<std::int64_t> suppressed = TembraCore::NonSpeechTokenSuppression::tokenIds(
        [&tokenizer](const std::string& text) {
            const std::vector<int> ids = tokenizer->encode(text);
            return std::vector<std::int64_t>(ids.begin(), ids.end());
        },
        special.specialTokenBegin);
    const std::optional<std::int64_t> noSpeechToken = TembraCore::NoSpeechTokenResolver::resolve(
        [&tokenizer](const std::string& text) -> std::optional<std::int64_t> {
            if (auto id = tokenizer->tokenId(text))
                return *id;
            return std::nullopt;
        },
        [&tokenizer](std::int64_t id) -> std::optional<std::string> {
            if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max())
                return std::nullopt;
            return tokenizer->tokenText(static_cast<int>(id));
        });

    DecodeFilters filters;
    if (noSpeechToken) {
        filters.noSpeechObserver = std::make_shared<NoSpeechLogitsObserver>(*noSpeechToken);
    } else {
        log().error(
            "transcription assembly: no-speech token unresolved — neither of Whisper's names "
            "round-trips (specialTokens.noSpeechToken=" +
            std::to_string(special.noSpeechToken) +
            " is the unk answer, never used); the no-speech gate is disabled for this session");
    }
    filters.repetitionGuard =
        std::make_shared<RepetitionGuardFilter>(special.endToken, special.specialTokenBegin);
    for (std::int64_t id : suppressed)
        filters.suppressedTokens.push_back(static_cast<int>(id));

    std::vector<std::shared_ptr<Murmora::LogitsFiltering>> list;
    if (filters.noSpeechObserver)
        list.push_back(filters.noSpeechObserver);
    list.push_back(filters.repetitionGuard);
    decoder->setLogitsFilters(std::move(list));

    const auto& ids = filters.suppressedTokens;
    log().info(
        "transcription assembly: decode filters installed — non-speech suppression ids=" +
        std::to_string(ids.size()) + " first=" + std::to_string(ids.empty() ? -1 : ids.front()) +
        " last=" + std::to_string(ids.empty() ? -1 : ids.back()) +
        " noSpeechToken=" + (noSpeechToken ? std::to_string(*noSpeechToken) : std::string("none")));
    return filters;
}

}  // namespace TranscriptionAssembly

}  // namespace TembraApp
