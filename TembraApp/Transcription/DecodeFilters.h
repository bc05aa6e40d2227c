#pragma once

// Two logits filters installed on the session's Whisper decoder. The no-speech observer records
// how likely the no-speech token was at the first decoding step; the repetition guard ends a
// decode that has fallen into a token loop and says how many trailing segments the loop covers.
// Both are shared by every provider of a session: a decode resets them first and reads them last,
// and decodes take turns through the session's inference gate, so their state is always the
// running decode's.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "TembraCore/Transcription/TokenCycleDetector.h"

namespace Murmora {
class Murmora;
}

namespace TembraApp {

class NoSpeechLogitsObserver final : public Murmora::LogitsFiltering {
  public:
    struct Observation {
        double probability = 0;
        std::int64_t step = 0;    // 0-based filter call that produced it
        std::int64_t argmax = 0;  // vocabulary id with the largest logit at that step
        bool operator==(const Observation&) const = default;
    };

    explicit NoSpeechLogitsObserver(std::int64_t noSpeechToken) : noSpeechToken_(noSpeechToken) {}

    // Never changes the logits.
    Murmora::MLMultiArray filterLogits(Murmora::MLMultiArray logits,
                                       const std::vector<int>& tokens) override;
    void reset();
    std::optional<Observation> observation() const;
    std::optional<double> noSpeechProbability() const;

    // The softmax probability of `token` over one step's logits (fp16, fp32 or fp64), with the
    // largest finite logit's id; none for another element type, a token outside the array or no
    // finite logit.
    static std::optional<Observation> measure(const Murmora::MLMultiArray& logits,
                                              std::int64_t token);

  private:
    const std::int64_t noSpeechToken_;
    mutable std::mutex lock_;
    std::optional<Observation> observed_;
    std::int64_t calls_ = 0;
};

class RepetitionGuardFilter final : public Murmora::LogitsFiltering {
  public:
    struct LoopVerdict {
        TembraCore::TokenCycleDetector::Cycle cycle;
        std::int64_t droppedSegments = 0;  // trailing segments of the decode inside the loop
        bool operator==(const LoopVerdict&) const = default;
    };

    RepetitionGuardFilter(std::int64_t endToken, std::int64_t specialTokenBegin)
        : endToken_(endToken), specialTokenBegin_(specialTokenBegin) {}

    // Once a loop is seen, every later step may only end the text.
    Murmora::MLMultiArray filterLogits(Murmora::MLMultiArray logits,
                                       const std::vector<int>& tokens) override;
    void reset();
    std::optional<TembraCore::TokenCycleDetector::Cycle> detectedCycle() const;
    std::optional<LoopVerdict> loopVerdict(
        const std::vector<Murmora::TranscriptionSegment>& segments) const;

  private:
    const std::int64_t endToken_;
    const std::int64_t specialTokenBegin_;
    mutable std::mutex lock_;
    std::optional<TembraCore::TokenCycleDetector::Cycle> cycle_;
};

// What a session's providers share of the installed filters.
struct DecodeFilters {
    std::shared_ptr<NoSpeechLogitsObserver> noSpeechObserver;  // none when the token is unknown
    std::shared_ptr<RepetitionGuardFilter> repetitionGuard;
    std::vector<int> suppressedTokens;
};

namespace TranscriptionAssembly {
// Replaces the engine decoder's own filter list with the observer (when the no-speech token
// resolves) and the guard. Nothing without a tokenizer or a text decoder.
std::optional<DecodeFilters> installDecodeFilters(Murmora::Murmora& murmora);
}  // namespace TranscriptionAssembly

}  // namespace TembraApp
