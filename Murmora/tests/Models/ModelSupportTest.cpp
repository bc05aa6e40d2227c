#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Murmora/Core/CodingError.h"
#include "Murmora/Models/ModelSupport.h"
#include "Murmora/tests/Support/EngineLogCapture.h"

using namespace Murmora;
using MurmoraTestSupport::EngineLogCapture;
using TessaronCore::Logging;
using Names = std::vector<std::string>;

namespace {

const DeviceSupport& builtInRow(int number) {
    return Constants::builtInSupportConfig().deviceSupports.at(number - 1);
}

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ModelSupportTest, BuiltInTableKnowsTwentyTwoModelsInFirstSeenOrder) {
    const auto& config = Constants::builtInSupportConfig();
    EXPECT_EQ(config.repoName, "murmora-coreml-fallback");
    EXPECT_EQ(config.repoVersion, "0.4");
    ASSERT_EQ(config.deviceSupports.size(), 6u);
    const Names expected = {"openai_whisper-base",
                            "openai_whisper-base.en",
                            "openai_whisper-tiny",
                            "openai_whisper-tiny.en",
                            "openai_whisper-small",
                            "openai_whisper-small.en",
                            "openai_whisper-large-v2_949MB",
                            "openai_whisper-large-v2_turbo_955MB",
                            "openai_whisper-large-v3_947MB",
                            "openai_whisper-large-v3_turbo_954MB",
                            "distil-whisper_distil-large-v3_594MB",
                            "distil-whisper_distil-large-v3_turbo_600MB",
                            "openai_whisper-large-v3-v20240930_626MB",
                            "openai_whisper-large-v3-v20240930_turbo_632MB",
                            "openai_whisper-large-v2",
                            "openai_whisper-large-v3",
                            "distil-whisper_distil-large-v3",
                            "openai_whisper-large-v2_turbo",
                            "openai_whisper-large-v3_turbo",
                            "distil-whisper_distil-large-v3_turbo",
                            "openai_whisper-large-v3-v20240930",
                            "openai_whisper-large-v3-v20240930_turbo"};
    EXPECT_EQ(config.knownModels, expected);
    EXPECT_EQ(Constants::builtInKnownModels(), expected);
    EXPECT_EQ(config.defaultSupport.models, (ModelSupport{"openai_whisper-base", expected, {}}));

    // Row 1 runs only the four small models; everything else it knows is disabled.
    EXPECT_EQ(builtInRow(1).models.disabled.size(), 18u);
    EXPECT_TRUE(builtInRow(4).models.disabled.empty());
    EXPECT_EQ(builtInRow(3).models.supported.size(), 13u);
    EXPECT_EQ(builtInRow(2).models.supported.size(), 14u);
}

TEST(ModelSupportTest, DevicesMatchTheLongestIdentifierPrefix) {
    struct Case {
        const char* device;
        int row;  // 0: no class matches
    };
    const Case cases[] = {
        {"Mac15,3", 4},    {"iPad15,7", 2},   {"iPad15,3", 4},
        {"iPad13,16", 3},  {"iPad13,1", 5},   {"MacBookPro18,3", 3},
        {"iPhone11,8", 1}, {"iPhone14,2", 6}, {"Mac17,1", 0},
        {"", 0},
    };
    const auto& config = Constants::builtInSupportConfig();
    for (const auto& c : cases) {
        const auto expected = c.row == 0 ? config.defaultSupport.models : builtInRow(c.row).models;
        EXPECT_EQ(config.supportForDevice(c.device), expected) << c.device;
    }
    EXPECT_EQ(config.supportForDevice("Mac15,3").defaultModel, "openai_whisper-large-v3-v20240930");
    const auto unknown = config.supportForDevice("Mac17,1");
    EXPECT_EQ(unknown.defaultModel, "openai_whisper-base");
    EXPECT_EQ(unknown.supported.size(), 22u);
}

TEST(ModelSupportTest, MatchingLogsTheOutcome) {
    EngineLogCapture log(Logging::LogLevel::debug);
    const auto& config = Constants::builtInSupportConfig();
    config.supportForDevice("Mac15,3");
    config.supportForDevice("Mac17,1");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Matched Mac15,3 to devices: [\"Mac14\", \"Mac15\", \"Mac16\", \"iPad14,3\", "
              "\"iPad14,4\", \"iPad14,5\", \"iPad14,6\", \"iPad14,8\", \"iPad14,9\", "
              "\"iPad14,10\", \"iPad14,11\", \"iPad15\", \"iPad16\"]");
    EXPECT_EQ(lines[1], "No device support found for Mac17,1, using default");
}

TEST(ModelSupportTest, NoMatchStillLogsAtInfoLevel) {
    EngineLogCapture log(Logging::LogLevel::info);
    Constants::builtInSupportConfig().supportForDevice("Mac15,3");
    Constants::builtInSupportConfig().supportForDevice("Linux");
    EXPECT_EQ(log.lines(), Names{"No device support found for Linux, using default"});
}

TEST(ModelSupportTest, EqualLengthMatchesKeepTheFirstClass) {
    const ModelSupportConfig config(
        "other", "1",
        {DeviceSupport{std::nullopt, {"AB"}, ModelSupport{"first", {"first"}, {}}},
         DeviceSupport{std::nullopt, {"A", "Ab", "AB"}, ModelSupport{"second", {"second"}, {}}},
         DeviceSupport{std::nullopt, {"ABC"}, ModelSupport{"third", {"third"}, {}}}});
    EXPECT_EQ(config.supportForDevice("ABD").defaultModel, "first");
    EXPECT_EQ(config.supportForDevice("ABCD").defaultModel, "third");
    EXPECT_EQ(config.supportForDevice("Ac").defaultModel, "second");
}

TEST(ModelSupportTest, RepositoryFileMergesWithTheBuiltInTable) {
    const auto config = ModelSupportConfig::fromJSON(R"({
        "name": "murmora-coreml", "version": "1.0",
        "device_support": [{"identifiers": ["Mac15", "Mac16"],
                            "models": {"default": "x", "supported": ["x"]}}]})");
    ASSERT_EQ(config.deviceSupports.size(), 6u);
    const auto& merged = config.deviceSupports[0];
    EXPECT_EQ(merged.chips, std::nullopt);
    EXPECT_EQ(merged.identifiers, (Names{"Mac15", "Mac16"}));
    EXPECT_EQ(merged.models.defaultModel, "x");
    Names expectedSupported = {"x"};
    const auto& listL = builtInRow(4).models.supported;
    expectedSupported.insert(expectedSupported.end(), listL.begin(), listL.end());
    EXPECT_EQ(merged.models.supported, expectedSupported);
    EXPECT_TRUE(merged.models.disabled.empty());

    const int followers[] = {1, 2, 3, 5, 6};
    for (int k = 0; k < 5; ++k) {
        const auto& row = builtInRow(followers[k]);
        const auto& got = config.deviceSupports[k + 1];
        EXPECT_EQ(got.identifiers, row.identifiers);
        EXPECT_EQ(got.models.supported, row.models.supported);
        // "x" is known now, so every built-in class has it disabled.
        Names disabled = row.models.disabled;
        disabled.push_back("x");
        EXPECT_EQ(sorted(got.models.disabled), sorted(disabled)) << followers[k];
    }
    EXPECT_EQ(config.knownModels.front(), "x");
    EXPECT_EQ(config.knownModels.size(), 23u);
}

TEST(ModelSupportTest, OtherRepositoriesAreUsedWithoutMerging) {
    const auto text = R"({"name": "someone-elses-models", "version": "2",
        "device_support": [{"chips": "M9", "identifiers": ["Mac15"],
                            "models": {"default": "a", "supported": ["a", "b"]}}]})";
    const auto config = ModelSupportConfig::fromJSON(text);
    ASSERT_EQ(config.deviceSupports.size(), 1u);
    EXPECT_EQ(config.knownModels, (Names{"a", "b"}));
    EXPECT_EQ(config.supportForDevice("Mac17,1").defaultModel, "openai_whisper-base");
    EXPECT_EQ(config.supportForDevice("Mac15,3").supported, (Names{"a", "b"}));

    const ModelSupportConfig unmerged("murmora-coreml", "1", config.deviceSupports, false);
    EXPECT_EQ(unmerged.deviceSupports.size(), 1u);
}

TEST(ModelSupportTest, ComputedKeysInTheFileAreIgnoredAndNeverWritten) {
    const auto text = R"({"name": "n", "version": "v", "knownModels": ["zzz"],
        "defaultSupport": {"identifiers": []}, "extra": 1,
        "device_support": [{"identifiers": ["A"],
            "models": {"default": "a", "supported": ["a"], "disabled": ["q"]}},
            {"chips": "C", "identifiers": ["B"],
            "models": {"default": "b", "supported": ["b"]}}]})";
    const auto config = ModelSupportConfig::fromJSON(text);
    EXPECT_EQ(config.knownModels, (Names{"a", "b"}));
    EXPECT_EQ(config.deviceSupports[0].models.disabled, Names{"b"});
    EXPECT_EQ(config.defaultSupport.models.supported, (Names{"a", "b"}));

    const auto written = nlohmann::ordered_json::parse(config.toJSON());
    EXPECT_EQ(written, nlohmann::ordered_json::parse(R"({"name": "n", "version": "v",
        "device_support": [{"identifiers": ["A"], "models": {"default": "a", "supported": ["a"]}},
            {"chips": "C", "identifiers": ["B"],
             "models": {"default": "b", "supported": ["b"]}}]})"));
    EXPECT_EQ(ModelSupportConfig::fromJSON(config.toJSON()), config);
}

TEST(ModelSupportTest, ReadingFailsOnMissingOrMistypedRequiredKeys) {
    const char* texts[] = {
        R"({"version": "1", "device_support": []})",
        R"({"name": 3, "version": "1", "device_support": []})",
        R"({"name": "n", "device_support": []})",
        R"({"name": "n", "version": "1"})",
        R"({"name": "n", "version": "1", "device_support": {}})",
        R"({"name": "n", "version": "1", "device_support": [{"models": {"default": "a",
            "supported": []}}]})",
        R"({"name": "n", "version": "1", "device_support": [{"identifiers": ["A"]}]})",
        R"({"name": "n", "version": "1", "device_support": [{"identifiers": ["A"],
            "models": {"supported": []}}]})",
        R"({"name": "n", "version": "1", "device_support": [{"identifiers": ["A"],
            "models": {"default": "a"}}]})",
        R"({"name": "n", "version": "1", "device_support": [{"identifiers": [1],
            "models": {"default": "a", "supported": []}}]})",
        R"(not json)",
    };
    for (const char* text : texts)
        EXPECT_THROW(ModelSupportConfig::fromJSON(text), CodingError) << text;
}
