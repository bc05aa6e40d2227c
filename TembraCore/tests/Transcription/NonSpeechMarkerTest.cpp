#include "TembraCore/Transcription/NonSpeechMarker.h"

#include <gtest/gtest.h>

#include <map>

namespace non_speech_marker_test {

using namespace TembraCore;

TEST(NonSpeechMarker, Stripping) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const Case& c : {
             Case{"[MUSIC]", ""},
             Case{"(music)", ""},
             Case{"  [Music]  ", ""},
             Case{"[Speaker talks in French]", ""},
             Case{"[APPLAUSE] Thank you all.", "Thank you all."},
             Case{"Thank you all. (laughter)", "Thank you all."},
             Case{"(music) Welcome back [applause]", "Welcome back"},
             Case{"Before [music] after", "Before [music] after"},
             Case{"So [BLANK_AUDIO] we start", "So we start"},
             Case{">> Yes, go on.", "Yes, go on."},
             Case{">>> Right", "Right"},
             Case{"> Quoted", "> Quoted"},
             Case{"♪♪ ♪", ""},
             Case{"... !?", ""},
             Case{"[BACKGROUND_NOISE] Hello", "Hello"},
             Case{"[Hello there", "[Hello there"},
             Case{"", ""},
         }) {
        EXPECT_EQ(NonSpeechMarker::stripped(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(NonSpeechMarker::isNonSpeech("(Applause)"));
    EXPECT_FALSE(NonSpeechMarker::isNonSpeech("Applause"));
}

// A toy tokenizer: single bytes below 128 are one token each; everything else is two tokens.
std::vector<std::int64_t> toyEncode(const std::string& text) {
    static const std::map<std::string, std::int64_t> whole = {
        {" -", 10}, {" '", 11}, {"(", 20}, {" (", 21}, {"<<", 30}, {"♪", 40}, {" ♪", 41}};
    if (const auto found = whole.find(text); found != whole.end())
        return {found->second};
    if (text == "♫")
        return {900, 901};
    if (text == "--")
        return {50, 51};
    if (text == "#")
        return {60000};  // beyond the bound
    return {};
}

TEST(NonSpeechTokenSuppression, SingleTokensAndFirstTokensOfMusicCharacters) {
    EXPECT_EQ(NonSpeechTokenSuppression::symbols().size(), 47u);
    EXPECT_EQ(NonSpeechTokenSuppression::miscellaneous().size(), 7u);
    EXPECT_EQ(NonSpeechTokenSuppression::tokenIds(toyEncode, 50257),
              (std::vector<std::int64_t>{10, 11, 20, 21, 30, 40, 41, 900}));
    EXPECT_EQ(NonSpeechTokenSuppression::tokenIds(toyEncode, 25),
              (std::vector<std::int64_t>{10, 11, 20, 21}));
}

TEST(NoSpeechTokenResolver, FirstCandidateThatRoundTrips) {
    std::map<std::string, std::int64_t> ids = {{"<|nocaptions|>", 50362}};
    std::map<std::int64_t, std::string> tokens = {{50362, "<|nocaptions|>"}};
    auto toId = [&](const std::string& token) -> std::optional<std::int64_t> {
        const auto found = ids.find(token);
        return found == ids.end() ? std::nullopt : std::optional(found->second);
    };
    auto toToken = [&](std::int64_t id) -> std::optional<std::string> {
        const auto found = tokens.find(id);
        return found == tokens.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(NoSpeechTokenResolver::resolve(toId, toToken), 50362);
    ids["<|nospeech|>"] = 50363;
    tokens[50363] = "<|nospeech|>";
    EXPECT_EQ(NoSpeechTokenResolver::resolve(toId, toToken), 50363);
    tokens[50363] = "<|other|>";
    tokens[50362] = "<|else|>";
    EXPECT_EQ(NoSpeechTokenResolver::resolve(toId, toToken), std::nullopt);
}

}  // namespace non_speech_marker_test
