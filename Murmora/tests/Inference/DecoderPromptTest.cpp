#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/ArrayElements.h"
#include "Murmora/Inference/DecoderPrompt.h"
#include "Murmora/tests/Support/FakeTokenizer.h"

using namespace Murmora;
using Murmora::Testing::FakeTokenizer;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

// Special ids of the fake tokenizer: 100 and up are special, 101 start of transcript, 102 <|en|>,
// 103 <|translate|>, 104 <|transcribe|>, 105 start of previous, 107 no timestamps, 110 <|0.00|>.
FakeTokenizer multilingualTokenizer() {
    return FakeTokenizer(
        {{102, "<|en|>"}, {103, "<|translate|>"}, {104, "<|transcribe|>"}, {108, "<|fr|>"}});
}

std::vector<int> ordinaryTokens(int count, int first = 0) {
    std::vector<int> tokens(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        tokens[static_cast<std::size_t>(index)] = (first + index) % 90;
    return tokens;
}

std::vector<int> lastOf(const std::vector<int>& tokens, std::size_t count) {
    return {tokens.end() - static_cast<std::ptrdiff_t>(count), tokens.end()};
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

DecodingOptions options(std::function<void(DecodingOptions&)> change) {
    DecodingOptions value;
    change(value);
    return value;
}

MLArrayRef mask(MLMultiArrayDataType type, float value) {
    auto array = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1, 4}, type);
    for (int index = 0; index < 4; ++index)
        ArrayElements::set(*array, index, value);
    return array;
}

DecodingInputs inputsWithMasks(float updateMask, float paddingMask) {
    auto scalar = [] {
        return std::make_shared<MLMultiArray>(std::vector<std::int64_t>{1},
                                              MLMultiArrayDataType::int32);
    };
    return DecodingInputs({7}, scalar(), scalar(), scalar(), scalar(), scalar(),
                          mask(MLMultiArrayDataType::int32, updateMask),
                          mask(MLMultiArrayDataType::float16, paddingMask));
}

class OtherInputs : public DecodingInputsType {
  public:
    const std::vector<int>& initialPrompt() const override { return prompt_; }
    void setInitialPrompt(std::vector<int> prompt) override { prompt_ = std::move(prompt); }
    const MLArrayRef& inputIds() const override { return array_; }
    void setInputIds(MLArrayRef) override {}
    const MLArrayRef& cacheLength() const override { return array_; }
    void setCacheLength(MLArrayRef) override {}
    void reset(int) override {}

  private:
    std::vector<int> prompt_{9};
    MLArrayRef array_;
};

}  // namespace

TEST(DecoderPromptTest, AssemblesStartLanguageTaskTimestampContextAndPrefix) {
    const auto prompt150 = ordinaryTokens(150);
    const auto prompt111 = ordinaryTokens(111, 7);
    const auto prefix200 = ordinaryTokens(200, 3);
    struct Case {
        std::string name;
        bool multilingual;
        std::optional<DecodingOptions> options;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"no options", true, std::nullopt, {101}},
        {"defaults, multilingual", true, DecodingOptions(), {101, 102, 104, 110}},
        {"English-only ignores language and task",
         false,
         options([](auto& o) {
             o.language = "fr";
             o.task = DecodingTask::translate;
         }),
         {101, 110}},
        {"translate without a language",
         true,
         options([](auto& o) { o.task = DecodingTask::translate; }),
         {101, 102, 103, 110}},
        {"French without timestamps",
         true,
         options([](auto& o) {
             o.language = "fr";
             o.withoutTimestamps = true;
         }),
         {101, 108, 104, 107}},
        {"unknown language",
         true,
         options([](auto& o) { o.language = "xx"; }),
         {101, 102, 104, 110}},
        {"context keeps its last 111 tokens", false,
         options([&](auto& o) { o.promptTokens = prompt150; }),
         concat({{105}, lastOf(prompt150, 111), {101, 110}})},
        {"context of special tokens only adds nothing",
         false,
         options([](auto& o) {
             o.promptTokens = std::vector<int>{100, 110, 150};
         }),
         {101, 110}},
        {"context drops its special tokens after trimming",
         false,
         options([](auto& o) {
             o.promptTokens = std::vector<int>{1, 100, 2};
         }),
         {105, 1, 2, 101, 110}},
        {"empty context",
         false,
         options([](auto& o) { o.promptTokens = std::vector<int>{}; }),
         {101, 110}},
        {"prefix after a 4-token start keeps its last 112", true,
         options([&](auto& o) { o.prefixTokens = prefix200; }),
         concat({{101, 102, 104, 110}, lastOf(prefix200, 112)})},
        {"prefix after a full context fills up to 222", true, options([&](auto& o) {
             o.promptTokens = prompt111;
             o.prefixTokens = prefix200;
         }),
         concat({{105}, prompt111, {101, 102, 104, 110}, lastOf(prefix200, 106)})},
        {"prefix drops its special tokens",
         false,
         options([](auto& o) {
             o.prefixTokens = std::vector<int>{1, 104, 2};
         }),
         {101, 110, 1, 2}},
    };
    const auto tokenizer = multilingualTokenizer();
    for (const auto& testCase : cases) {
        const auto prompt = decoderPrompt(tokenizer, testCase.multilingual, testCase.options);
        EXPECT_EQ(prompt, testCase.expected) << testCase.name;
        EXPECT_LE(prompt.size(), 222u) << testCase.name;
    }
}

TEST(DecoderPromptTest, TaskTextUnknownToTheVocabularyFallsBackToTranscribe) {
    const FakeTokenizer tokenizer({{102, "<|en|>"}});
    const auto translate = options([](auto& o) { o.task = DecodingTask::translate; });
    EXPECT_EQ(decoderPrompt(tokenizer, true, translate), (std::vector<int>{101, 102, 104, 110}));
}

TEST(DecoderPromptTest, PrefillStoresThePromptAndOpensTheFirstCachePosition) {
    const auto tokenizer = multilingualTokenizer();
    auto inputs = inputsWithMasks(0, -10000);
    DecodingInputs& filled = prefillDecoderInputs(inputs, DecodingOptions(), &tokenizer, true);
    EXPECT_EQ(&filled, &inputs);
    EXPECT_EQ(inputs.initialPrompt(), (std::vector<int>{101, 102, 104, 110}));
    EXPECT_EQ(inputs.kvCacheUpdateMask()->toFloatArray(), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(inputs.decoderKeyPaddingMask()->toFloatArray(),
              (std::vector<float>{0, -10000, -10000, -10000}));
}

TEST(DecoderPromptTest, PrefillRefusesAMissingTokenizerBeforeForeignInputs) {
    const auto tokenizer = multilingualTokenizer();
    struct Case {
        std::string name;
        bool withTokenizer;
        bool foreignInputs;
        WhisperError expected;
    };
    const std::vector<Case> cases = {
        {"no tokenizer", false, false,
         WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable")},
        {"no tokenizer and foreign inputs", false, true,
         WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable")},
        {"foreign inputs", true, true,
         WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                      "Unable to cast decoderInputs to DecodingInputs")},
    };
    for (const auto& testCase : cases) {
        auto decodingInputs = inputsWithMasks(0, -10000);
        OtherInputs otherInputs;
        DecodingInputsType& inputs = testCase.foreignInputs
                                         ? static_cast<DecodingInputsType&>(otherInputs)
                                         : static_cast<DecodingInputsType&>(decodingInputs);
        try {
            prefillDecoderInputs(inputs, DecodingOptions(),
                                 testCase.withTokenizer ? &tokenizer : nullptr, true);
            ADD_FAILURE() << testCase.name;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error, testCase.expected) << testCase.name;
        }
        EXPECT_EQ(inputs.initialPrompt(),
                  testCase.foreignInputs ? std::vector<int>{9} : std::vector<int>{7})
            << testCase.name;
        EXPECT_EQ(decodingInputs.kvCacheUpdateMask()->toFloatArray(),
                  (std::vector<float>{0, 0, 0, 0}));
    }
}
