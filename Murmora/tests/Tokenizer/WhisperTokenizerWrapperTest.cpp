#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Murmora/Tokenizer/TokenizerConstants.h"
#include "Murmora/Tokenizer/WhisperTokenizerWrapper.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Tokenizers/AutoTokenizerWrapper.h"
#include "TessaronCore/Tokenizers/PreTrainedTokenizer.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

using namespace Murmora;
using TembraCore::Testing::TemporaryFolder;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

// The English-only Whisper tokenizer over the real GPT-2 vocabulary, loaded once for the suite.
class EnglishWhisperTokenizerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TemporaryFolder folder;
        TessaronCore::Testing::writeEnglishWhisperTokenizer(folder.path());
        auto loaded = Async::blockOn([&] {
            return TessaronCore::AutoTokenizerWrapper::fromModelFolder(folder.path(), true);
        });
        tokenizer_ =
            new WhisperTokenizerWrapper(TessaronCore::TokenizerWrapper(loaded), folder.path());
    }
    static void TearDownTestSuite() { delete tokenizer_; }
    static const WhisperTokenizerWrapper& tokenizer() { return *tokenizer_; }

    static std::vector<int> textIds(const std::string& text) {
        return tokenizer().tokenizer().encode(text, false);
    }

  private:
    static inline WhisperTokenizerWrapper* tokenizer_ = nullptr;
};

// A tokenizer whose vocabulary holds the given added tokens besides the letters a to c.
WhisperTokenizerWrapper makeTokenizer(const std::vector<std::pair<std::string, int>>& added) {
    nlohmann::json addedTokens = nlohmann::json::array();
    for (const auto& [content, id] : added)
        addedTokens.push_back({{"id", id}, {"content", content}, {"special", true}});
    const nlohmann::json data = {
        {"added_tokens", addedTokens},
        {"pre_tokenizer", {{"type", "ByteLevel"}, {"use_regex", true}}},
        {"decoder", {{"type", "ByteLevel"}}},
        {"model", {{"type", "BPE"}, {"vocab", {{"a", 0}, {"b", 1}, {"c", 2}}}, {"merges", {}}}}};
    return WhisperTokenizerWrapper(
        TessaronCore::TokenizerWrapper(
            std::make_shared<TessaronCore::PreTrainedTokenizer>("{}", data.dump(), true)),
        std::nullopt);
}

}  // namespace

TEST_F(EnglishWhisperTokenizerTest, ResolvesTheSpecialTokensOfTheEnglishVocabulary) {
    SpecialTokens expected;
    expected.endToken = 50256;
    expected.englishToken = 50258;
    expected.noSpeechToken = 50362;  // the vocabulary has no <|nospeech|>: the standard id
    expected.noTimestampsToken = 50362;
    expected.specialTokenBegin = 50256;
    expected.startOfPreviousToken = 50360;
    expected.startOfTranscriptToken = 50257;
    expected.timeTokenBegin = 50363;
    expected.transcribeToken = 50358;
    expected.translateToken = 50357;
    expected.whitespaceToken = 220;
    EXPECT_EQ(tokenizer().specialTokens(), expected);

    const auto& languages = tokenizer().allLanguageTokens();
    EXPECT_EQ(languages.size(), 99u) << "the English vocabulary has no <|yue|>";
    EXPECT_EQ(*languages.begin(), 50258);
    EXPECT_EQ(*languages.rbegin(), 50356);
    EXPECT_EQ(tokenizer().tokenizerFolder().has_value(), true);
}

TEST_F(EnglishWhisperTokenizerTest, ForwardsTextAndIdsUnchanged) {
    EXPECT_EQ(tokenizer().encode("Hello world"),
              (std::vector<int>{50257, 50362, 15496, 995, 50256}));
    EXPECT_EQ(tokenizer().decode({50257, 15496, 995}), "<|startoftranscript|>Hello world");
    EXPECT_EQ(tokenizer().tokenId("<|fr|>"), 50264);
    EXPECT_EQ(tokenizer().tokenId("<|xx|>"), std::nullopt);
    EXPECT_EQ(tokenizer().tokenText(262), "\xC4\xA0the");
    EXPECT_EQ(tokenizer().tokenText(-5), std::nullopt);
}

// Prompts and prefixes are what users type: "<|endoftext|>" in them stays text, and only the
// post-processor's own tokens around it are special.
TEST_F(EnglishWhisperTokenizerTest, EncodesUserTextWithoutMakingControlTokensOfIt) {
    const std::vector<int> ids = tokenizer().encode(" stop <|endoftext|><|notimestamps|> here");
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), 50257);
    EXPECT_EQ(ids[1], 50362);
    EXPECT_EQ(ids.back(), 50256);
    const std::vector<int> text(ids.begin() + 2, ids.end() - 1);
    for (int id : text)
        EXPECT_LT(id, tokenizer().specialTokens().specialTokenBegin);
    EXPECT_EQ(tokenizer().decode(text), " stop <|endoftext|><|notimestamps|> here");
}

TEST_F(EnglishWhisperTokenizerTest, SplitsAtSpacesAndPunctuation) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"Hello world.", {"Hello", " world", "."}},
        // A comma without a space starts a word; letters without one join the word before.
        {"Hello,world", {"Hello", ",world"}},
        {" Mr. Smith", {" Mr", ".", " Smith"}},
        {"he was not an ill disposed young man",
         {"he", " was", " not", " an", " ill", " disposed", " young", " man"}},
        {"etc.", {"etc", "."}},
        {"Hi\xF0\x9F\x99\x82", {"Hi\xF0\x9F\x99\x82"}},
    };
    for (const auto& testCase : cases) {
        const auto ids = textIds(testCase.text);
        const auto groups = tokenizer().splitAtSpaces(ids);
        EXPECT_EQ(groups.words, testCase.words) << testCase.text;
        std::vector<int> joined;
        for (const auto& word : groups.tokens)
            joined.insert(joined.end(), word.begin(), word.end());
        EXPECT_EQ(joined, ids) << testCase.text;
    }
}

TEST_F(EnglishWhisperTokenizerTest, SpecialTokensStartWords) {
    // A piece without a leading space joins the word before it, even a special token's.
    const std::vector<int> ids = {50257, 50363, 15496, 995, 50413};
    const auto groups = tokenizer().splitAtSpaces(ids);
    EXPECT_EQ(groups.words, (std::vector<std::string>{"<|startoftranscript|>", "<|0.00|>Hello",
                                                      " world", "<|1.00|>"}));
    EXPECT_EQ(groups.tokens,
              (std::vector<std::vector<int>>{{50257}, {50363, 15496}, {995}, {50413}}));
}

TEST_F(EnglishWhisperTokenizerTest, KeepsCharactersSpreadOverTokensInOnePiece) {
    // The smiley's four bytes are split over two tokens; the first alone is incomplete.
    const auto ids = textIds("Hi\xF0\x9F\x99\x82");
    ASSERT_EQ(ids, (std::vector<int>{17250, 8582, 25081}));
    auto groups = tokenizer().splitAtCharacterBoundaries(ids);
    EXPECT_EQ(groups.words, (std::vector<std::string>{"Hi", "\xF0\x9F\x99\x82"}));
    EXPECT_EQ(groups.tokens, (std::vector<std::vector<int>>{{17250}, {8582, 25081}}));

    // A last token that leaves its character incomplete is a piece of its own, as the full text
    // holds the replacement character there too.
    groups = tokenizer().splitAtCharacterBoundaries({17250, 8582});
    EXPECT_EQ(groups.words, (std::vector<std::string>{"Hi", replacement}));
    EXPECT_EQ(groups.tokens, (std::vector<std::vector<int>>{{17250}, {8582}}));

    EXPECT_EQ(tokenizer().splitAtCharacterBoundaries({}), WordGroups{});
    EXPECT_EQ(tokenizer().wordGroups({}), WordGroups{});
}

TEST_F(EnglishWhisperTokenizerTest, ChoosesTheSplitByTheTextsLanguage) {
    const std::vector<std::string> unspaced = {
        "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C",
        "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
        "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A"};
    for (const auto& text : unspaced) {
        auto ids = textIds(text);
        ids.insert(ids.begin(), 50257);
        const auto groups = tokenizer().wordGroups(ids);
        EXPECT_EQ(groups, tokenizer().splitAtCharacterBoundaries(ids)) << text;
        EXPECT_NE(groups, tokenizer().splitAtSpaces(ids)) << text;
    }
    for (const std::string text : {"And so my fellow Americans, ask not", "12, 34 ...",
                                   "Ein kleiner Hund \xC3\xBC"
                                   "ber alles"}) {
        const auto ids = textIds(text);
        EXPECT_EQ(tokenizer().wordGroups(ids), tokenizer().splitAtSpaces(ids)) << text;
    }
}

TEST(WhisperTokenizerWrapperTest, MissingSpecialTokensTakeTheirStandardIds) {
    const auto bare = makeTokenizer({});
    EXPECT_EQ(bare.specialTokens(), SpecialTokens{});
    EXPECT_TRUE(bare.allLanguageTokens().empty());

    const auto withNoSpeech = makeTokenizer({{"<|endoftext|>", 7}, {"<|nospeech|>", 42}});
    EXPECT_EQ(withNoSpeech.specialTokens().noSpeechToken, 42);
    EXPECT_EQ(withNoSpeech.specialTokens().endToken, 7);
    EXPECT_EQ(withNoSpeech.specialTokens().specialTokenBegin, 7);
}

TEST(WhisperTokenizerWrapperTest, CollectsOneLanguageTokenPerCodeAboveTheSpecialTokens) {
    std::vector<std::pair<std::string, int>> added = {{"<|endoftext|>", 50257}};
    int next = 50259;
    for (const auto& code : Constants::allLanguageCodes())
        added.emplace_back("<|" + code + "|>", next++);
    // A language-shaped token below the special range is an ordinary token.
    added.emplace_back("<|xx|>", 3);
    const auto tokenizer = makeTokenizer(added);
    EXPECT_EQ(tokenizer.allLanguageTokens().size(), 100u);
    EXPECT_GT(*tokenizer.allLanguageTokens().begin(), 50257);

    const auto low = makeTokenizer({{"<|endoftext|>", 50257}, {"<|en|>", 50000}});
    EXPECT_TRUE(low.allLanguageTokens().empty());
}

TEST(TokenizerConstantsTest, LanguageTableHoldsTheLanguagesThenTheirAlternativeNames) {
    const auto& table = Constants::languageCodesByName();
    ASSERT_EQ(table.size(), 112u);
    EXPECT_EQ(table.front(), (std::pair<std::string, std::string>{"english", "en"}));
    EXPECT_EQ(table[99], (std::pair<std::string, std::string>{"cantonese", "yue"}));
    EXPECT_EQ(table.back(), (std::pair<std::string, std::string>{"mandarin", "zh"}));
    EXPECT_EQ(Constants::allLanguageCodes().size(), 100u);
    EXPECT_EQ(Constants::leadingPunctuation.size(), 13u);   // nine characters in UTF-8
    EXPECT_EQ(Constants::trailingPunctuation.size(), 31u);  // seventeen characters
}
