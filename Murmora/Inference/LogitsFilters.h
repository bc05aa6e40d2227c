#pragma once

// Filters that forbid tokens before the next one is sampled: each sets the logits of the tokens
// it rules out to negative infinity, in place, on the fp16 [1, 1, V] array of one decoding step.
// A filter keeps no state between calls, so one object serves every step of a window.

#include <optional>
#include <set>
#include <vector>

#include "Murmora/Tokenizer/WhisperTokenizer.h"
#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

using TessaronCore::MLMultiArray;

class LogitsFiltering {
  public:
    virtual ~LogitsFiltering() = default;
    // `tokens` are the prompt followed by the tokens sampled so far. Returns the logits the decoder
    // goes on with; the engine's filters return the array they were given, edited. The array
    // shares its storage, so a copy edits the caller's logits.
    virtual MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) = 0;
};

// A fixed list of ids is never sampled. Negative ids and ids beyond the vocabulary change nothing.
class SuppressTokensFilter : public LogitsFiltering {
  public:
    explicit SuppressTokensFilter(std::vector<int> suppressTokens);
    MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) override;

    const std::vector<int>& suppressTokens() const { return suppressTokens_; }

  private:
    std::vector<int> suppressTokens_;
    std::vector<std::vector<std::int64_t>> suppressTokenIndexes_;
};

// The first sampled token may be neither the whitespace token nor the end of text.
class SuppressBlankFilter : public LogitsFiltering {
  public:
    SuppressBlankFilter(SpecialTokens specialTokens, int sampleBegin);
    MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) override;

  private:
    SpecialTokens specialTokens_;
    int sampleBegin_;
    std::vector<std::vector<std::int64_t>> suppressTokenIndexes_;
};

// Whisper's timestamp rules: timestamps come in pairs, never go back in time, and a timestamp
// must follow when all timestamps together are likelier than the best text token.
class TimestampRulesFilter : public LogitsFiltering {
  public:
    TimestampRulesFilter(SpecialTokens specialTokens, int sampleBegin,
                         std::optional<int> maxInitialTimestampIndex, bool isModelMultilingual);
    MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) override;

    // Where sampling begins: for multilingual models, after the task token among the first three
    // tokens (absent while there is none); otherwise sampleBegin.
    virtual std::optional<int> effectiveSampleBegin(const std::vector<int>& tokens) const;

    std::optional<int> maxInitialTimestampIndex() const { return maxInitialTimestampIndex_; }

  private:
    SpecialTokens specialTokens_;
    int sampleBegin_;
    // Stored as the decoder computes it; no rule reads it.
    std::optional<int> maxInitialTimestampIndex_;
    bool isModelMultilingual_;
};

// True when the summed probability of the timestamp tokens (ids from timeTokenBegin on) is
// strictly above that of the likeliest text token, compared in 16-bit floats.
bool timestampMassDominates(const MLMultiArray& logits, int timeTokenBegin);

// During language detection only language tokens stay selectable.
class LanguageLogitsFilter : public LogitsFiltering {
  public:
    LanguageLogitsFilter(std::set<int> allLanguageTokens, int logitsDim, int sampleBegin);
    MLMultiArray filterLogits(MLMultiArray logits, const std::vector<int>& tokens) override;

  private:
    std::set<int> allLanguageTokens_;
    int logitsDim_;
    int sampleBegin_;
    std::vector<std::vector<std::int64_t>> nonLanguageTokenIndexes_;
};

}  // namespace Murmora
