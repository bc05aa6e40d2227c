#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "Murmora/Core/CodingError.h"
#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/WhisperError.h"

using namespace Murmora;

TEST(DecodingOptionsTest, DefaultsAndDerivedDetectLanguage) {
    const DecodingOptions options;
    EXPECT_FALSE(options.detectLanguage);
    EXPECT_EQ(options.concurrentWorkerCount, 16);
    EXPECT_FALSE(options.chunkingStrategy.has_value());
    EXPECT_EQ(options.compressionRatioThreshold, 2.4f);
    EXPECT_EQ(options.sampleLength, 224);

    const DecodingOptions noPrefill(
        false, DecodingTask::transcribe, std::nullopt, 0, 0.2f, 5, 224, 5, false, std::nullopt,
        false, false, false, std::nullopt, std::nullopt, {}, 1.0f, std::nullopt, std::nullopt,
        false, std::nullopt, 2.4f, -1.0f, -1.5f, 0.6f, std::nullopt, std::nullopt);
    EXPECT_TRUE(noPrefill.detectLanguage);
    EXPECT_EQ(noPrefill.concurrentWorkerCount, 16);

    const DecodingOptions explicitDetect(
        false, DecodingTask::transcribe, std::nullopt, 0, 0.2f, 5, 224, 5, false, false, false,
        false, false, std::nullopt, std::nullopt, {}, 1.0f, std::nullopt, std::nullopt, false,
        std::vector<int>{1}, 2.4f, -1.0f, -1.5f, 0.6f, 4, ChunkingStrategy::vad);
    EXPECT_FALSE(explicitDetect.detectLanguage);
    EXPECT_EQ(explicitDetect.concurrentWorkerCount, 4);
}

TEST(DecodingOptionsTest, JSONLeavesOutAbsentOptionalsAndRoundTrips) {
    DecodingOptions options;
    options.compressionRatioThreshold.reset();
    options.logProbThreshold.reset();
    options.firstTokenLogProbThreshold.reset();
    options.noSpeechThreshold.reset();
    const auto json = nlohmann::json::parse(options.toJSON());
    for (const char* key : {"language", "maxInitialTimestamp", "maxWindowSeek", "promptTokens",
                            "prefixTokens", "compressionRatioThreshold", "logProbThreshold",
                            "firstTokenLogProbThreshold", "noSpeechThreshold", "chunkingStrategy"})
        EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(json.size(), 17u);
    EXPECT_EQ(DecodingOptions::fromJSON(options.toJSON()), options);

    DecodingOptions full;
    full.task = DecodingTask::translate;
    full.language = "de";
    full.temperature = 0.1f;
    full.maxInitialTimestamp = 1.5f;
    full.maxWindowSeek = 480000;
    full.clipTimestamps = {0.5f, 2.25f};
    full.promptTokens = std::vector<int>{50361, 7};
    full.prefixTokens = std::vector<int>{};
    full.suppressTokens = {220, 50256};
    full.chunkingStrategy = ChunkingStrategy::vad;
    const auto fullJSON = full.toJSON();
    EXPECT_EQ(DecodingOptions::fromJSON(fullJSON), full);
    EXPECT_NE(fullJSON.find("\"temperature\":0.1,"), std::string::npos) << fullJSON;
    EXPECT_NE(fullJSON.find("\"task\":{\"translate\":{}}"), std::string::npos);
    EXPECT_NE(fullJSON.find("\"chunkingStrategy\":\"vad\""), std::string::npos);
}

TEST(DecodingOptionsTest, ReadingRequiresAlwaysWrittenKeysOfTheRightKind) {
    const auto base = nlohmann::json::parse(DecodingOptions().toJSON());
    auto withoutTopK = base;
    withoutTopK.erase("topK");
    EXPECT_THROW(DecodingOptions::fromJSON(withoutTopK.dump()), CodingError);

    auto wrongKind = base;
    wrongKind["topK"] = 5.5;
    EXPECT_THROW(DecodingOptions::fromJSON(wrongKind.dump()), CodingError);

    auto nulls = base;
    nulls["language"] = nullptr;
    nulls["unknownKey"] = 1;
    EXPECT_EQ(DecodingOptions::fromJSON(nulls.dump()), DecodingOptions());

    EXPECT_THROW(DecodingOptions::fromJSON("{not json"), CodingError);
}

TEST(DecodingTaskTest, JSONFormNeedsExactlyOneKnownKey) {
    EXPECT_EQ(toJSON(DecodingTask::translate), "{\"translate\":{}}");
    EXPECT_EQ(decodingTaskFromJSON("{\"translate\":{}}"), DecodingTask::translate);
    EXPECT_EQ(decodingTaskFromJSON("{\"transcribe\":{},\"other\":1}"), DecodingTask::transcribe);
    for (const char* bad : {"{}", "{\"transcribe\":{},\"translate\":{}}"}) {
        try {
            decodingTaskFromJSON(bad);
            FAIL() << bad;
        } catch (const CodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_EQ(description(DecodingTask::translate), "translate");
}

TEST(DecodingOptionsTest, SeekClips) {
    struct Case {
        std::vector<float> clips;
        std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    };
    const std::int64_t frames = 1000000;
    const std::vector<Case> cases = {
        {{}, {{0, frames}}},
        {{5.0f}, {{80000, frames}}},
        {{0.5f}, {{8000, frames}}},
        {{1.0f, 2.0f, 3.0f}, {{16000, 32000}, {48000, frames}}},
        {{1.0f, 2.0f}, {{16000, 32000}}},
        // A negative time is the start; a range beyond the audio is left for the caller to judge.
        {{-3.0f, 2.0f}, {{0, 32000}}},
        {{100.0f}, {{1600000, frames}}},
    };
    for (const auto& c : cases) {
        DecodingOptions options;
        options.clipTimestamps = c.clips;
        EXPECT_EQ(options.prepareSeekClips(frames), c.expected) << c.clips.size();
    }
    DecodingOptions notFinite;
    notFinite.clipTimestamps = {1.0f, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_THROW(notFinite.prepareSeekClips(frames), WhisperError);
}

TEST(DecodingFallbackTest, VerdictOrder) {
    const DecodingOptions options;
    struct Case {
        bool firstTokenTooLow;
        float noSpeech, compression, avgLogProb;
        std::optional<DecodingFallback> expected;
    };
    const std::vector<Case> cases = {
        {true, 0.9f, 3.0f, -2.0f, DecodingFallback{true, "firstTokenLogProbThreshold"}},
        {false, 0.9f, 3.0f, -2.0f, DecodingFallback{false, "silence"}},
        {false, 0.6f, 3.0f, -2.0f, DecodingFallback{true, "compressionRatioThreshold"}},
        {false, 0.1f, 2.4f, -2.0f, DecodingFallback{true, "logProbThreshold"}},
        {false, 0.1f, 2.4f, -1.0f, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodingFallback::make(options, c.firstTokenTooLow, c.noSpeech, c.compression,
                                         c.avgLogProb),
                  c.expected);

    DecodingOptions unset;
    unset.noSpeechThreshold.reset();
    unset.compressionRatioThreshold.reset();
    unset.logProbThreshold.reset();
    EXPECT_FALSE(DecodingFallback::make(unset, false, 1.0f, 100.0f, -100.0f).has_value());
}

TEST(ChunkingStrategyTest, RawValues) {
    EXPECT_EQ(chunkingStrategyFromRawValue("vad"), ChunkingStrategy::vad);
    EXPECT_FALSE(chunkingStrategyFromRawValue("VAD").has_value());
    EXPECT_EQ(rawValue(ChunkingStrategy::none), "none");
}
