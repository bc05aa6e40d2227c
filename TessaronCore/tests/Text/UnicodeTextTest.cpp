#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TessaronCore/Text/UnicodeText.h"

using namespace TessaronCore;

TEST(UnicodeTextTest, GraphemeClustersKeepCombinedCharactersTogether) {
    EXPECT_EQ(graphemeClusters("e\xCC\x81"
                               "a"),
              (std::vector<std::string>{"e\xCC\x81", "a"}));
    // A family emoji joined by zero-width joiners is one character.
    EXPECT_EQ(graphemeClusters("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!").size(), 2u);
    EXPECT_EQ(graphemeClusters("\xEF\xBF\xBD\xEF\xBF\xBD").size(), 2u);
    EXPECT_TRUE(graphemeClusters("").empty());
}

TEST(UnicodeTextTest, LonePunctuationIgnoresSpacesAndTabsAtTheEnds) {
    struct Case {
        std::string text;
        bool punctuation;
    };
    const std::vector<Case> cases = {
        {",", true},  {" , ", true},  {"\t.\t", true},   {"\xC2\xBF", true}, {"\xE3\x80\x82", true},
        {"-", true},  {"a", false},   {",,", false},     {"", false},        {" ", false},
        {"$", false}, {"\n.", false}, {" world", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(isLonePunctuation(testCase.text), testCase.punctuation) << testCase.text;
}

TEST(UnicodeTextTest, DominantScriptCountsLettersOnly) {
    struct Case {
        std::string text;
        std::optional<std::string> script;
    };
    const std::vector<Case> cases = {
        {"Hello, world", "Latn"},
        {"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C",
         "Jpan"},
        {"Hi \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", "Hani"},
        {"\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", "Thai"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 123", "Cyrl"},
        {"123, 456!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(dominantScript(testCase.text), testCase.script) << testCase.text;
}
