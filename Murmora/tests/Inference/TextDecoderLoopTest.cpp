#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/LogitsFilters.h"
#include "Murmora/Inference/MaxInitialTimestampFilter.h"
#include "Murmora/Inference/TextDecoder.h"
#include "Murmora/Inference/TokenSampling.h"
#include "Murmora/Tokenizer/WhisperTokenizerWrapper.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Murmora/tests/Inference/ScriptedDecoder.h"
#include "Murmora/tests/Support/EngineLogCapture.h"
#include "Murmora/tests/Support/Logits.h"
#include "Murmora/tests/Support/TinyStageBundles.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Tokenizers/AutoTokenizerWrapper.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

using namespace Murmora;
using namespace MurmoraTestSupport;
using Murmora::Testing::forbiddenIds;
using Murmora::Testing::idRange;
using TessaronCore::Float16;

namespace {

const std::vector<int> fourTokenPrompt{101, 102, 104, 110};

// Thresholds off, so that only what a test sets decides the verdict.
DecodingOptions plainOptions() {
    DecodingOptions options;
    options.compressionRatioThreshold.reset();
    options.logProbThreshold.reset();
    options.firstTokenLogProbThreshold.reset();
    options.noSpeechThreshold.reset();
    return options;
}

std::vector<int> joined(std::vector<int> first, const std::vector<int>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct LoopHarness {
    std::shared_ptr<DecoderScript> script = std::make_shared<DecoderScript>();
    std::shared_ptr<WhisperTokenizer> tokenizer;
    TextDecoder decoder;
    std::shared_ptr<DecodingInputs> inputs;

    explicit LoopHarness(
        std::shared_ptr<WhisperTokenizer> vocabulary = std::make_shared<ScriptedTokenizer>(),
        bool alignment = true)
        : tokenizer(std::move(vocabulary)) {
        script->alignment = alignment;
        decoder.setModel(scriptedModel(script));
        decoder.setTokenizer(tokenizer);
        decoder.setCallbackExecutor(inlineExecutor());
    }

    DecodingResult decode(std::vector<int> prompt, std::shared_ptr<TokenSampling> sampler,
                          DecodingOptions options, TranscriptionCallback callback = {}) {
        inputs = decoder.prepareDecoderInputs(std::move(prompt));
        return runTask([&] {
            auto encoderOutput = halfArray({1, scriptedEmbedDim, 1, scriptedWindow});
            return decoder.decode(encoderOutput, inputs, sampler, options, callback);
        });
    }
};

std::vector<std::string> filterKinds(const std::vector<std::shared_ptr<LogitsFiltering>>& filters,
                                     const LogitsFiltering* userFilter) {
    std::vector<std::string> kinds;
    for (const auto& filter : filters) {
        if (filter.get() == userFilter)
            kinds.push_back("user");
        else if (dynamic_cast<SuppressBlankFilter*>(filter.get()))
            kinds.push_back("blank");
        else if (dynamic_cast<SuppressTokensFilter*>(filter.get()))
            kinds.push_back("suppress");
        else if (dynamic_cast<MaxInitialTimestampFilter*>(filter.get()))
            kinds.push_back("cap");
        else if (dynamic_cast<TimestampRulesFilter*>(filter.get()))
            kinds.push_back("rules");
        else
            kinds.push_back("other");
    }
    return kinds;
}

}  // namespace

TEST(TextDecoderLoopTest, WindowsStopAtTheEndTokenTheBudgetAnImprobableFirstTokenOrTheCap) {
    struct Case {
        const char* name;
        int sampleLength;
        std::optional<float> firstTokenThreshold;
        std::vector<TokenChoice> choices;
        std::size_t predictions;
        std::vector<int> sampled;
        std::optional<DecodingFallback> fallback;
    };
    const TokenChoice prefill{5, 0};
    const TokenChoice end{100, -0.3f};
    const std::vector<Case> cases = {
        {"one token to sample", 1, {}, {prefill, prefill, prefill, {2, -0.1f}}, 4, {2, 100}, {}},
        {"no token to sample", 0, {}, {prefill}, 3, {100}, {}},
        {"end token",
         224,
         {},
         {prefill, prefill, prefill, {2, -0.1f}, {3, -0.2f}, end},
         6,
         {2, 3, 100},
         {}},
        {"completion during prefill", 224, {}, {end, end, end, {2, -0.1f}, end}, 5, {2, 100}, {}},
        {"improbable first token",
         224,
         -1.5f,
         {prefill, prefill, prefill, {2, -2.0f}, {3, 0}},
         4,
         {100},
         DecodingFallback{true, "firstTokenLogProbThreshold"}},
        {"first token at the threshold",
         224,
         -1.5f,
         {prefill, prefill, prefill, {2, -1.5f}, end},
         5,
         {2, 100},
         {}},
        {"position cap", 224, {}, {{2, 0}}, 223, joined(std::vector<int>(219, 2), {100}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        auto options = plainOptions();
        options.sampleLength = c.sampleLength;
        options.firstTokenLogProbThreshold = c.firstTokenThreshold;
        const auto result =
            harness.decode(fourTokenPrompt, std::make_shared<ScriptedSampler>(c.choices), options);
        EXPECT_EQ(harness.script->fedTokens.size(), c.predictions);
        EXPECT_EQ(result.tokens, joined(fourTokenPrompt, c.sampled));
        EXPECT_EQ(result.fallback, c.fallback);
        ASSERT_TRUE(result.timings.has_value());
        EXPECT_EQ(result.timings->totalDecodingLoops, double(c.predictions));
    }
}

TEST(TextDecoderLoopTest, StepsFeedThePromptThenTheSampledTokensAndFillTheCache) {
    struct Case {
        const char* name;
        TokenChoice sampledBeforeLastPromptToken;
        bool alignment;
        std::vector<int> fed;
    };
    // A timestamp sampled at the next-to-last prompt position replaces the prompt's own one.
    const std::vector<Case> cases = {
        {"sampled timestamp kept", {112, 0}, true, {101, 112, 2}},
        {"prompt token forced", {3, 0}, true, {101, 110, 2}},
        {"model without alignment", {3, 0}, false, {101, 110, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness(std::make_shared<ScriptedTokenizer>(), c.alignment);
        const auto result =
            harness.decode({101, 110},
                           std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{
                               c.sampledBeforeLastPromptToken, {2, -0.1f}, {100, 0}}),
                           plainOptions());
        EXPECT_EQ(harness.script->fedTokens, c.fed);
        EXPECT_EQ(harness.script->positions, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(result.tokens, (std::vector<int>{101, c.fed[1], 2, 100}));

        // The step that sampled the end stores nothing: positions 0 and 1 hold their tokens.
        const auto& inputs = *harness.inputs;
        const auto keys = inputs.keyCache()->toFloatArray();
        const auto values = inputs.valueCache()->toFloatArray();
        for (int e = 0; e < scriptedEmbedDim; ++e) {
            for (int position = 0; position < 3; ++position) {
                const float expected = position < 2 ? float(c.fed[position]) : 0.0f;
                EXPECT_EQ(keys[e * scriptedPositions + position], expected);
                EXPECT_EQ(values[e * scriptedPositions + position], -expected);
            }
        }
        const auto padding = inputs.decoderKeyPaddingMask()->toFloatArray();
        const auto update = inputs.kvCacheUpdateMask()->toFloatArray();
        EXPECT_EQ((std::vector<float>(padding.begin(), padding.begin() + 4)),
                  (std::vector<float>{0, 0, 0, -10000}));
        EXPECT_EQ((std::vector<float>(update.begin(), update.begin() + 4)),
                  (std::vector<float>{0, 0, 1, 0}));

        ASSERT_TRUE(result.cache.has_value());
        EXPECT_EQ(result.cache->keyCache, inputs.keyCache());
        EXPECT_EQ(result.cache->valueCache, inputs.valueCache());
        if (!c.alignment) {
            EXPECT_EQ(result.cache->alignmentWeights, nullptr);
            continue;
        }
        EXPECT_EQ(result.cache->alignmentWeights, inputs.alignmentWeights());
        const auto rows = inputs.alignmentWeights()->toFloatArray();
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(rows[row * scriptedWindow], row == 1 || row == 2 ? float(row) : 0.0f);
    }
}

TEST(TextDecoderLoopTest, StepsAreLoggedAtDebugLevel) {
    EngineLogCapture log(TessaronCore::Logging::LogLevel::debug);
    LoopHarness harness;
    harness.decode(
        {101, 110},
        std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{112, 0}, {2, -0.1f}, {100, 0}}),
        plainOptions(), [](const auto&) { return false; });
    const auto lines = log.lines();
    for (const std::string expected :
         {"Running main loop for a maximum of 223 iterations",
          "Forcing prompt tokenIndex: 0, token: 101, text: <|startoftranscript|>",
          "Predicted next tokenIndex: 1, token: 112, text: <|4|>",
          "Skipping prompt tokenIndex: 1, token: 112, text: <|4|>", "Early stopping",
          "Completed window: <|startoftranscript|><|4|> hello<|endoftext|>"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << expected;
}

TEST(TextDecoderLoopTest, ResultCarriesTheWindowTokensTextAndMeasures) {
    LoopHarness harness;
    const auto sampler = std::make_shared<ScriptedSampler>(
        std::vector<TokenChoice>{{5, 0}, {5, 0}, {5, 0}, {2, -0.5f}, {3, -1.0f}, {100, -0.2f}});
    const auto result = harness.decode(fourTokenPrompt, sampler, plainOptions());

    const std::vector<int> tokens{101, 102, 104, 110, 2, 3, 100};
    EXPECT_EQ(result.tokens, tokens);
    const std::vector<std::map<int, float>> logProbs{
        {{101, 0}}, {{102, 0}}, {{104, 0}}, {{110, 0}}, {{2, -0.5f}}, {{3, -1.0f}}, {{100, 0}}};
    EXPECT_EQ(result.tokenLogProbs, logProbs);
    // The forced prompt tokens and the appended end count with 0.
    EXPECT_FLOAT_EQ(result.avgLogProb, -1.5f / 7);
    EXPECT_EQ(result.text, harness.tokenizer->decode(tokens));
    EXPECT_FLOAT_EQ(result.compressionRatio, TextUtilities::compressionRatio({2, 3}));
    EXPECT_EQ(result.language, "en");
    EXPECT_EQ(result.languageProbs, (std::map<std::string, float>{{"en", 0}}));
    EXPECT_EQ(result.temperature, 0);
    // Uniform logits at the start of transcript: one chance in the vocabulary's 130.
    EXPECT_NEAR(result.noSpeechProb, 1.0f / 130, 1e-6);
    // Every sampled step saw the tokens so far.
    EXPECT_EQ(sampler->seenTokens[4], (std::vector<int>{101, 102, 104, 110, 2}));
}

TEST(TextDecoderLoopTest, LanguageComesFromTheOptionsOrTheFirstLanguageToken) {
    struct Case {
        const char* name;
        std::optional<std::string> optionLanguage;
        std::vector<int> prompt;
        std::vector<TokenChoice> choices;
        std::string language;
        float logProb;
    };
    const std::vector<Case> cases = {
        {"options win over the tokens", "fr", fourTokenPrompt, {{100, 0}}, "fr", 0},
        {"prompt language token", {}, {101, 108, 104, 110}, {{100, 0}}, "de", 0},
        {"sampled language token", {}, {101}, {{102, -0.25f}, {100, 0}}, "en", -0.25f},
        {"no language token", {}, {101, 110}, {{2, 0}, {100, 0}}, "en", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        auto options = plainOptions();
        options.language = c.optionLanguage;
        const auto result =
            harness.decode(c.prompt, std::make_shared<ScriptedSampler>(c.choices), options);
        EXPECT_EQ(result.language, c.language);
        EXPECT_EQ(result.languageProbs, (std::map<std::string, float>{{c.language, c.logProb}}));
    }
}

TEST(TextDecoderLoopTest, TemperatureIsTheGreedySamplersRoundedOrTheOptions) {
    struct Case {
        const char* name;
        std::shared_ptr<TokenSampling> sampler;
        float expected;
    };
    auto options = plainOptions();
    options.temperature = 0.7f;
    options.sampleLength = 2;
    const std::vector<Case> cases = {
        {"half-precision 0.2", std::make_shared<GreedyTokenSampler>(Float16(0.2f), 100, options),
         0.2f},
        {"half-precision 0.5996",
         std::make_shared<GreedyTokenSampler>(Float16(0.5996f), 100, options), 0.6f},
        {"another sampler", std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{2, 0}}),
         0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        EXPECT_EQ(harness.decode({101, 110}, c.sampler, options).temperature, c.expected);
    }
}

TEST(TextDecoderLoopTest, PreviousContextIsCutAtTheStartOfTranscript) {
    LoopHarness harness;
    const auto result = harness.decode({105, 2, 3, 101, 110},
                                       std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{
                                           {5, 0}, {5, 0}, {5, 0}, {5, 0}, {2, -0.1f}, {100, 0}}),
                                       plainOptions());
    EXPECT_EQ(result.tokens, (std::vector<int>{101, 110, 2, 100}));
    EXPECT_EQ(harness.script->fedTokens, (std::vector<int>{105, 2, 3, 101, 110, 2}));
}

TEST(TextDecoderLoopTest, NoSpeechProbabilityIsReadAtTheStartOfTranscriptStep) {
    // Logits at the start-of-transcript step (position 2, after a previous-context prompt): 3 at
    // 106, 2 at 103, 1 at 107 and 0 elsewhere; every other step is uniform.
    const double total = std::exp(3.0) + std::exp(2.0) + std::exp(1.0) + 127;
    struct Case {
        const char* name;
        std::map<int, std::string> texts;
        int noSpeechToken;
        float expected;
    };
    const std::vector<Case> cases = {
        {"no-speech token", {}, 106, float(std::exp(3.0) / total)},
        {"older name of the token", {{106, "<|nocaptions|>"}}, 106, float(std::exp(3.0) / total)},
        // English-only vocabularies: the stand-in id is the no-timestamps token.
        {"English-only with <|nocaptions|>",
         {{103, "<|nocaptions|>"}},
         107,
         float(std::exp(2.0) / total)},
        {"English-only without a no-speech token", {}, 107, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto special = Murmora::Testing::smallSpecialTokens();
        special.noSpeechToken = c.noSpeechToken;
        LoopHarness harness(std::make_shared<ScriptedTokenizer>(c.texts, special));
        harness.script->logits = [](int position) {
            std::vector<float> logits(130, 0);
            if (position == 2) {
                logits[106] = 3;
                logits[103] = 2;
                logits[107] = 1;
            }
            return logits;
        };
        auto options = plainOptions();
        options.noSpeechThreshold = 0.05f;
        const auto result =
            harness.decode({105, 2, 101, 110},
                           std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{
                               {5, 0}, {5, 0}, {5, 0}, {2, -0.1f}, {100, 0}}),
                           options);
        EXPECT_NEAR(result.noSpeechProb, c.expected, 1e-6);
        EXPECT_EQ(result.fallback, c.expected > 0.05f
                                       ? std::optional(DecodingFallback{false, "silence"})
                                       : std::nullopt);
    }
}

TEST(TextDecoderLoopTest, EnglishOnlyVocabularyMeasuresNoSpeechAtItsNoCaptionsToken) {
    // The English-only vocabulary has no <|nospeech|>: its stand-in id 50362 is <|notimestamps|>,
    // and the no-speech token is <|nocaptions|> at 50361.
    TembraCore::Testing::TemporaryFolder folder;
    TessaronCore::Testing::writeEnglishWhisperTokenizer(folder.path());
    auto loaded = Async::blockOn(
        [&] { return TessaronCore::AutoTokenizerWrapper::fromModelFolder(folder.path(), true); });
    auto english = std::make_shared<WhisperTokenizerWrapper>(TessaronCore::TokenizerWrapper(loaded),
                                                             folder.path());
    ASSERT_EQ(english->specialTokens().noSpeechToken, 50362);

    LoopHarness harness(english);
    harness.script->vocabulary = 51864;
    harness.script->logits = [](int) {
        std::vector<float> logits(51864, 0);
        logits[50361] = 4;
        logits[50362] = 6;
        return logits;
    };
    auto options = plainOptions();
    options.sampleLength = 1;
    const auto result = harness.decode(
        {50257, 50362},
        std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{220, 0}, {220, 0}}), options);
    EXPECT_NEAR(result.noSpeechProb, std::exp(4.0) / (std::exp(4.0) + std::exp(6.0) + 51862), 1e-6);
}

TEST(TextDecoderLoopTest, CallbackSeesProgressAndStopsTheWindowOnlyAfterThePrompt) {
    struct Case {
        const char* name;
        std::function<std::optional<bool>(const TranscriptionProgress&)> answer;
        std::vector<int> sampled;
    };
    const std::vector<int> allSampled{2, 3, 2, 2, 2, 2, 2, 2, 2, 2};
    const std::vector<Case> cases = {
        {"no answer", [](const auto&) { return std::nullopt; }, allSampled},
        {"go on", [](const auto&) { return true; }, allSampled},
        {"stop asked during the prompt",
         [](const TranscriptionProgress& progress) {
             return std::optional<bool>(progress.tokens.size() != 2);
         },
         allSampled},
        {"stop after two tokens",
         [](const TranscriptionProgress& progress) {
             return std::optional<bool>(progress.tokens.size() < 4);
         },
         {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        auto options = plainOptions();
        options.sampleLength = 10;
        options.skipSpecialTokens = true;
        std::vector<TranscriptionProgress> seen;
        const auto result =
            harness.decode({101, 110},
                           std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{
                               {5, 0}, {2, -0.5f}, {3, -0.5f}, {2, -0.5f}}),
                           options, [&](const TranscriptionProgress& progress) {
                               seen.push_back(progress);
                               return c.answer(progress);
                           });
        EXPECT_EQ(result.tokens, joined(joined({101, 110}, c.sampled), {100}));
        ASSERT_EQ(seen.size(), c.sampled.size() + 1);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const auto& progress = seen[i];
            const std::vector<int> tokens(result.tokens.begin(), result.tokens.begin() + 2 + i);
            EXPECT_EQ(progress.tokens, tokens);
            EXPECT_EQ(progress.text, harness.tokenizer->decode(
                                         std::vector<int>(tokens.begin() + 2, tokens.end())));
            EXPECT_EQ(progress.windowId, 0);
            EXPECT_EQ(progress.temperature, std::nullopt);
            EXPECT_FLOAT_EQ(*progress.avgLogprob, -0.5f * float(i) / float(tokens.size()));
            EXPECT_FLOAT_EQ(*progress.compressionRatio, TextUtilities::compressionRatio(tokens));
            EXPECT_EQ(progress.timings.totalKVUpdateRuns, double(i + 1));
            EXPECT_EQ(progress.timings.totalDecodingLoops, double(i));
        }
    }
}

TEST(TextDecoderLoopTest, MaxInitialTimestampBecomesAnIndexOrIsRefused) {
    struct Case {
        std::optional<float> seconds;
        std::optional<int> index;
    };
    for (const auto& c : std::vector<Case>{{{}, {}}, {1.0f, 50}, {0.06f, 3}, {0.0f, 0}}) {
        DecodingOptions options;
        options.maxInitialTimestamp = c.seconds;
        EXPECT_EQ(MaxInitialTimestampFilter::index(options), c.index);
    }
    for (float seconds : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -0.5f, 1e12f}) {
        DecodingOptions options;
        options.maxInitialTimestamp = seconds;
        try {
            MaxInitialTimestampFilter::index(options);
            ADD_FAILURE() << seconds;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
        }
    }
}

TEST(TextDecoderLoopTest, FirstSampledTimestampIsCappedByMaxInitialTimestamp) {
    struct Case {
        const char* name;
        std::optional<float> maxInitialTimestamp;
        std::set<int> forbiddenFirst;
    };
    const std::vector<Case> cases = {
        {"no cap", {}, {}},
        {"cap at 0.04 s", 0.04f, idRange(113, 130)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        auto options = plainOptions();
        options.maxInitialTimestamp = c.maxInitialTimestamp;
        const auto sampler =
            std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{5, 0}, {2, 0}, {100, 0}});
        harness.decode({101, 110}, sampler, options);
        ASSERT_EQ(sampler->seenLogits.size(), 3u);
        auto timestamps = [&](std::size_t call) {
            const std::set<int> forbidden =
                forbiddenIds(Murmora::Testing::makeLogits(sampler->seenLogits[call]));
            std::set<int> late;
            for (int id : forbidden) {
                if (id >= 110)
                    late.insert(id);
            }
            return late;
        };
        EXPECT_EQ(timestamps(1), c.forbiddenFirst);
        // Later positions are not capped.
        EXPECT_EQ(timestamps(2), std::set<int>{});
    }
}

TEST(TextDecoderLoopTest, WindowFiltersFollowTheOptionsAfterTheStoredOnes) {
    struct Case {
        const char* name;
        std::function<void(DecodingOptions&)> set;
        std::vector<std::string> kinds;
        std::vector<int> suppressed;
    };
    const std::vector<Case> cases = {
        {"defaults", [](DecodingOptions&) {}, {"user", "rules"}, {}},
        {"everything",
         [](DecodingOptions& o) {
             o.suppressBlank = true;
             o.suppressTokens = {5, 100, 120, -1};
             o.maxInitialTimestamp = 1.0f;
         },
         {"user", "blank", "suppress", "cap", "rules"},
         {5, -1}},
        {"special ids only",
         [](DecodingOptions& o) {
             o.suppressTokens = {100, 101};
         },
         {"user", "suppress", "rules"},
         {}},
        {"without timestamps",
         [](DecodingOptions& o) {
             o.withoutTimestamps = true;
             o.maxInitialTimestamp = 1.0f;
         },
         {"user"},
         {}},
    };
    const auto user = std::make_shared<SuppressTokensFilter>(std::vector<int>{7});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        harness.decoder.setLogitsFilters({user});
        DecodingOptions options;
        c.set(options);
        const auto filters = harness.decoder.windowLogitsFilters(options, 4, *harness.tokenizer);
        EXPECT_EQ(filterKinds(filters, user.get()), c.kinds);
        for (const auto& filter : filters) {
            if (const auto* suppress = dynamic_cast<SuppressTokensFilter*>(filter.get());
                suppress && filter != user) {
                EXPECT_EQ(suppress->suppressTokens(), c.suppressed);
            }
            if (const auto* rules = dynamic_cast<TimestampRulesFilter*>(filter.get())) {
                EXPECT_EQ(rules->maxInitialTimestampIndex(),
                          MaxInitialTimestampFilter::index(options));
            }
        }
    }
}

TEST(TextDecoderLoopTest, UnusableInputsAndOutputsEndTheWindowWithAnError) {
    struct Case {
        const char* name;
        std::function<void(TextDecoder&, std::shared_ptr<DecodingInputs>&, MLArrayRef&,
                           DecodingOptions&)>
            spoil;
        WhisperError::Case errorCase;
        std::string message;
    };
    using Inputs = std::shared_ptr<DecodingInputs>;
    const std::vector<Case> cases = {
        {"no tokenizer",
         [](TextDecoder& d, Inputs&, MLArrayRef&, DecodingOptions&) { d.setTokenizer(nullptr); },
         WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable"},
        {"empty prompt",
         [](TextDecoder&, Inputs& i, MLArrayRef&, DecodingOptions&) { i->setInitialPrompt({}); },
         WhisperError::Case::prepareDecoderInputsFailed, "Initial prompt must not be empty"},
        {"no decoding inputs",
         [](TextDecoder&, Inputs& i, MLArrayRef&, DecodingOptions&) { i.reset(); },
         WhisperError::Case::prepareDecoderInputsFailed,
         "DecodingInputsType must be DecodingInputs"},
        {"no encoder output",
         [](TextDecoder&, Inputs&, MLArrayRef& e, DecodingOptions&) { e.reset(); },
         WhisperError::Case::prepareDecoderInputsFailed, "Input must be MLMultiArray"},
        {"no model",
         [](TextDecoder& d, Inputs&, MLArrayRef&, DecodingOptions&) { d.setModel(nullptr); },
         WhisperError::Case::decodingLogitsFailed, "Unable to decode logits"},
        {"negative sample length",
         [](TextDecoder&, Inputs&, MLArrayRef&, DecodingOptions& o) { o.sampleLength = -5; },
         WhisperError::Case::decodingFailed,
         "Sample length -5 leaves no decoding steps for a prompt of 2 tokens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopHarness harness;
        auto inputs = harness.decoder.prepareDecoderInputs({101, 110});
        MLArrayRef encoderOutput = halfArray({1, scriptedEmbedDim, 1, scriptedWindow});
        auto options = plainOptions();
        c.spoil(harness.decoder, inputs, encoderOutput, options);
        const auto sampler = std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{2, 0}});
        try {
            runTask([&] {
                return harness.decoder.decode(encoderOutput, inputs, sampler, options, {});
            });
            ADD_FAILURE();
        } catch (const WhisperError& error) {
            EXPECT_EQ(error, WhisperError(c.errorCase, c.message));
        }
    }
}

TEST(TextDecoderLoopTest, PrefillAssemblesThePromptIntoTheSameInputs) {
    LoopHarness harness;
    const auto inputs = harness.decoder.prepareDecoderInputs({1});
    DecodingOptions options;
    options.withoutTimestamps = true;
    const auto prefilled = runTask([&] { return harness.decoder.prefill(inputs, options); });
    EXPECT_EQ(prefilled, inputs);
    EXPECT_EQ(inputs->initialPrompt(), (std::vector<int>{101, 107}));

    try {
        runTask([&] { return harness.decoder.prefill(nullptr, options); });
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                                      "Unable to cast decoderInputs to DecodingInputs"));
    }

    // The missing tokenizer is named before the missing inputs.
    harness.decoder.setTokenizer(nullptr);
    try {
        runTask([&] { return harness.decoder.prefill(nullptr, options); });
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError(WhisperError::Case::tokenizerUnavailable,
                                      "Tokenizer is unavailable"));
    }
}

TEST(TextDecoderLoopTest, CancelledTaskEndsTheWindowAsCancelled) {
    LoopHarness harness;
    const auto inputs = harness.decoder.prepareDecoderInputs({101, 110});
    const auto sampler = std::make_shared<ScriptedSampler>(std::vector<TokenChoice>{{2, 0}});
    auto cancelled = std::make_shared<Async::CancellationState>();
    cancelled->cancel();
    auto handle = Async::spawn(
        Async::ThreadPool::shared(),
        [&] {
            auto encoderOutput = halfArray({1, scriptedEmbedDim, 1, scriptedWindow});
            return harness.decoder.decode(encoderOutput, inputs, sampler, plainOptions(), {});
        },
        cancelled);
    EXPECT_THROW(handle.get(), Async::CancellationError);
    EXPECT_TRUE(harness.script->fedTokens.empty());
}

TEST(TextDecoderLoopTest, CompiledDecoderDecodesAWindowRepeatably) {
    TextDecoder decoder;
    Async::blockOn([&]() -> Async::Task<void> {
        co_await decoder.loadModel(TinyStageBundles::shared().bundle("TextDecoder"),
                                   ML::MLComputeUnits::cpuOnly, false);
    });
    decoder.setTokenizer(std::make_shared<ScriptedTokenizer>());
    auto encoderOutput = halfArray({1, 64, 1, 150});
    for (std::int64_t i = 0; i < encoderOutput->count(); ++i)
        encoderOutput->data<Float16>()[i] = Float16(std::sin(float(i) * 0.37f));
    auto options = plainOptions();
    options.sampleLength = 6;

    auto decodeOnce = [&] {
        auto inputs = decoder.prepareDecoderInputs({101, 110});
        auto sampler = std::make_shared<GreedyTokenSampler>(Float16(0), 100, options);
        return runTask([&] { return decoder.decode(encoderOutput, inputs, sampler, options, {}); });
    };
    const auto first = decodeOnce();
    ASSERT_GE(first.tokens.size(), 3u);
    EXPECT_LE(first.tokens.size(), 2u + 6u + 1u);
    EXPECT_EQ(first.tokens.front(), 101);
    EXPECT_EQ(first.tokens.back(), 100);
    ASSERT_TRUE(first.cache.has_value());
    EXPECT_NE(first.cache->alignmentWeights, nullptr);
    EXPECT_GE(first.timings->totalDecodingLoops, 2);
    EXPECT_GT(first.noSpeechProb, 0);
    EXPECT_EQ(decodeOnce().tokens, first.tokens);
}
