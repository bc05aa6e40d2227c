#pragma once

// A text decoder over a scripted model and a scripted sampler, for the token loop and language
// detection tests: the model's logits come from a function of the step's position, and it records
// every token it is fed; the sampler answers a fixed choice per call and records what it saw.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/tests/Support/FakeModel.h"
#include "Murmora/tests/Support/FakeTokenizer.h"
#include "Platform/Async/Spawn.h"

namespace MurmoraTestSupport {

inline constexpr int scriptedEmbedDim = 2;
inline constexpr int scriptedPositions = 224;
inline constexpr int scriptedWindow = 3;
inline constexpr int scriptedEnd = 100;

// Runs posted jobs at once, so a progress callback has answered before the loop reads its flag.
// Never destroyed: a callback task may still resume on it after a test has ended.
inline Async::Executor& inlineExecutor() {
    struct Inline final : Async::Executor {
        void post(Async::Job job) override { job(); }
        bool isCurrent() const override { return false; }
    };
    static auto* executor = new Inline();
    return *executor;
}

struct DecoderScript {
    int vocabulary = 130;
    bool alignment = true;
    // The raw logits of the step at a position; all zeros unless set.
    std::function<std::vector<float>(int position)> logits;
    std::vector<int> fedTokens;
    std::vector<int> positions;
};

inline ML::MLModelDescription scriptedDescription(int vocabulary, bool alignment) {
    using ML::MLMultiArrayDataType;
    std::vector<ML::MLFeatureDescription> outputs = {
        arrayFeature("logits", {1, 1, vocabulary}),
        arrayFeature("key_cache_updates", {1, scriptedEmbedDim, 1, 1}),
        arrayFeature("value_cache_updates", {1, scriptedEmbedDim, 1, 1}),
    };
    if (alignment)
        outputs.push_back(arrayFeature("alignment_heads_weights", {1, scriptedWindow}));
    return describe(
        {arrayFeature("input_ids", {1}, MLMultiArrayDataType::int32),
         arrayFeature("cache_length", {1}, MLMultiArrayDataType::int32),
         arrayFeature("key_cache", {1, scriptedEmbedDim, 1, scriptedPositions}),
         arrayFeature("value_cache", {1, scriptedEmbedDim, 1, scriptedPositions}),
         arrayFeature("kv_cache_update_mask", {1, scriptedPositions}, MLMultiArrayDataType::int32),
         arrayFeature("encoder_output_embeds", {1, scriptedEmbedDim, 1, scriptedWindow}),
         arrayFeature("decoder_key_padding_mask", {1, scriptedPositions})},
        outputs);
}

inline Murmora::MLArrayRef halfArray(std::vector<std::int64_t> shape, float value = 0) {
    return std::make_shared<TessaronCore::MLMultiArray>(std::move(shape),
                                                        TessaronCore::MLMultiArrayDataType::float16,
                                                        TessaronCore::Float16(value));
}

// Keys hold the fed token, values its negation, and the alignment row the position + 1.
inline std::shared_ptr<FakeModel> scriptedModel(std::shared_ptr<DecoderScript> script) {
    return std::make_shared<FakeModel>(
        scriptedDescription(script->vocabulary, script->alignment),
        [script](const ML::MLFeatureProvider& input) {
            auto array = [&](const char* name) {
                return input.featureValue(name)->multiArrayValue();
            };
            const int token = array("input_ids")->data<std::int32_t>()[0];
            const int position = array("cache_length")->data<std::int32_t>()[0];
            script->fedTokens.push_back(token);
            script->positions.push_back(position);
            std::vector<float> values = script->logits ? script->logits(position)
                                                       : std::vector<float>(script->vocabulary, 0);
            auto logits = halfArray({1, 1, script->vocabulary});
            for (int i = 0; i < script->vocabulary; ++i)
                logits->data<TessaronCore::Float16>()[i] = TessaronCore::Float16(values[i]);
            std::map<std::string, ML::MLFeatureValue> out{
                {"logits", ML::MLFeatureValue(logits)},
                {"key_cache_updates",
                 ML::MLFeatureValue(halfArray({1, scriptedEmbedDim, 1, 1}, float(token)))},
                {"value_cache_updates",
                 ML::MLFeatureValue(halfArray({1, scriptedEmbedDim, 1, 1}, -float(token)))}};
            if (script->alignment)
                out.emplace(
                    "alignment_heads_weights",
                    ML::MLFeatureValue(halfArray({1, scriptedWindow}, float(position + 1))));
            return out;
        });
}

// Answers choices[n] at its n-th update (the last one over and over after the list) and completes
// on the end token; finalize appends the end token as the greedy sampler does.
class ScriptedSampler : public Murmora::TokenSampling {
  public:
    explicit ScriptedSampler(std::vector<Murmora::TokenChoice> choices)
        : choices_(std::move(choices)) {}

    Murmora::SamplingResult update(const std::vector<int>& tokens,
                                   const TessaronCore::MLMultiArray& logits,
                                   const std::vector<float>& logProbs) override {
        seenTokens.push_back(tokens);
        seenLogits.push_back(logits.toFloatArray());
        const auto& choice = choices_[std::min(seenTokens.size(), choices_.size()) - 1];
        Murmora::SamplingResult result{tokens, logProbs, choice.token == scriptedEnd};
        result.tokens.push_back(choice.token);
        result.logProbs.push_back(choice.logProb);
        return result;
    }

    Murmora::SamplingResult finalize(const std::vector<int>& tokens,
                                     const std::vector<float>& logProbs) override {
        Murmora::SamplingResult result{tokens, logProbs, true};
        if (tokens.empty() || tokens.back() != scriptedEnd) {
            result.tokens.push_back(scriptedEnd);
            result.logProbs.push_back(0);
        }
        return result;
    }

    std::vector<std::vector<int>> seenTokens;
    std::vector<std::vector<float>> seenLogits;

  private:
    std::vector<Murmora::TokenChoice> choices_;
};

// The small vocabulary with the special texts the decoder looks up, a second language (108,
// "<|de|>") and one outside the supported codes (109, "<|xx|>").
class ScriptedTokenizer : public Murmora::Testing::FakeTokenizer {
  public:
    explicit ScriptedTokenizer(
        std::map<int, std::string> extraTexts = {},
        Murmora::SpecialTokens special = Murmora::Testing::smallSpecialTokens())
        : FakeTokenizer(texts(std::move(extraTexts))), special_(special) {}

    const Murmora::SpecialTokens& specialTokens() const override { return special_; }
    const std::set<int>& allLanguageTokens() const override { return languages_; }

  private:
    static std::map<int, std::string> texts(std::map<int, std::string> extra) {
        std::map<int, std::string> all{{2, " hello"},
                                       {3, " world"},
                                       {100, "<|endoftext|>"},
                                       {101, "<|startoftranscript|>"},
                                       {102, "<|en|>"},
                                       {104, "<|transcribe|>"},
                                       {105, "<|startofprev|>"},
                                       {106, "<|nospeech|>"},
                                       {107, "<|notimestamps|>"},
                                       {108, "<|de|>"},
                                       {109, "<|xx|>"}};
        for (auto& entry : extra)
            all[entry.first] = entry.second;
        return all;
    }

    Murmora::SpecialTokens special_;
    std::set<int> languages_{102, 108, 109};
};

template <class Call>
auto runTask(Call call) {
    return Async::blockOn([&]() -> decltype(call()) {
        auto result = co_await call();
        co_return result;
    });
}

}  // namespace MurmoraTestSupport
