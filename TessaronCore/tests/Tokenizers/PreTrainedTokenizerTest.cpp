#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"
#include "TessaronCore/Tokenizers/AutoTokenizerWrapper.h"
#include "TessaronCore/Tokenizers/PreTrainedTokenizer.h"
#include "TessaronCore/Tokenizers/TokenizerWrapper.h"
#include "TessaronCore/tests/Support/WhisperTokenizerFixture.h"

using namespace TessaronCore;
using TembraCore::Testing::TemporaryFolder;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

// The English-only Whisper tokenizer, written once and loaded once for the whole suite.
class WhisperTokenizerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TemporaryFolder();
        Testing::writeEnglishWhisperTokenizer(folder_->path());
        tokenizer_ = new TokenizerWrapper(Async::blockOn(
            [] { return AutoTokenizerWrapper::fromModelFolder(folder_->path(), true); }));
    }
    static void TearDownTestSuite() {
        delete tokenizer_;
        delete folder_;
    }
    static const TokenizerWrapper& tokenizer() { return *tokenizer_; }
    static const std::filesystem::path& folder() { return folder_->path(); }

  private:
    static inline TemporaryFolder* folder_ = nullptr;
    static inline TokenizerWrapper* tokenizer_ = nullptr;
};

std::string fixtureText(const std::string& relativePath) {
    return Testing::readWholeFile(std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/" +
                                  relativePath);
}

}  // namespace

TEST_F(WhisperTokenizerTest, EncodesTextAsTheReferenceByteLevelEncoder) {
    struct Case {
        std::string text;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {"Hello world", {15496, 995}},
        {" the", {262}},
        {" Hello", {18435}},
        {"And so my fellow Americans, ask not what your country can do for you, ask what you can "
         "do for your country.",
         {1870, 523, 616, 5891, 3399, 11,  1265, 407, 644, 534, 1499, 460, 466,
          329,  345, 11,  1265, 644,  345, 460,  466, 329, 534, 1499, 13}},
        {"he was not an ill disposed young man", {258, 373, 407, 281, 2801, 29947, 1862, 582}},
        // Whitespace before a word stays with the run unless it is the run's last space.
        {"  two  spaces\nand a line", {220, 734, 220, 9029, 198, 392, 257, 1627}},
        {"It's 2024, isn't it?", {1026, 338, 48609, 11, 2125, 470, 340, 30}},
        // Letters outside ASCII belong to the letter run around them.
        {"naïve café, Zürich 42", {2616, 38776, 40304, 11, 1168, 9116, 7527, 5433}},
        {"Über_alles", {127, 250, 527, 62, 439, 274}},
        // Vertical tabs and next-line characters are whitespace too.
        {"a\x0B\x0B"
         "b",
         {64, 199, 199, 65}},
        {"x\xC2\x85\xC2\x85y", {87, 126, 227, 126, 227, 88}},
        {"tab\t\tend", {8658, 197, 197, 437}},
        {"", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(tokenizer().encode(testCase.text, false), testCase.ids) << testCase.text;
        // A second encoding comes from the merge cache and must not differ.
        EXPECT_EQ(tokenizer().encode(testCase.text, false), testCase.ids) << testCase.text;
    }
}

TEST_F(WhisperTokenizerTest, PostProcessorWrapsTextInTheTranscriptTokens) {
    EXPECT_EQ(tokenizer().encode("Hello world"),
              (std::vector<int>{50257, 50362, 15496, 995, 50256}));
    EXPECT_EQ(tokenizer().encode(""), (std::vector<int>{50257, 50362, 50256}));
}

TEST_F(WhisperTokenizerTest, AddedTokensInTheTextAreMatchedBeforeMerging) {
    EXPECT_EQ(tokenizer().encode("<|startoftranscript|><|en|> Hello<|0.00|>", false),
              (std::vector<int>{50257, 50258, 18435, 50363}));
    // A marker that is no added token is ordinary text.
    EXPECT_EQ(tokenizer().decode(tokenizer().encode("<|xx|>", false)), "<|xx|>");
}

// Text a user wrote is text: with added-token matching off, "<|endoftext|>" in it is spelt out in
// ordinary tokens and decodes back to itself, never to the control token.
TEST_F(WhisperTokenizerTest, AddedTokenMatchingOffReadsTheirTextsAsPlainText) {
    const std::string text = " Say <|endoftext|> or <|0.00|><|en|> please";
    const std::vector<int> plain = tokenizer().encode(text, false, false);
    for (int id : plain)
        EXPECT_LT(id, 50256) << text;
    EXPECT_EQ(tokenizer().decode(plain), text);
    // Matching on, the same text holds the control and timestamp tokens.
    const std::vector<int> matched = tokenizer().encode(text, false, true);
    EXPECT_NE(std::find(matched.begin(), matched.end(), 50256), matched.end());
    EXPECT_NE(std::find(matched.begin(), matched.end(), 50363), matched.end());
    // The post-processor's own tokens are still added around plain text.
    const std::vector<int> wrapped = tokenizer().encode("<|endoftext|>", true, false);
    ASSERT_GE(wrapped.size(), 3u);
    EXPECT_EQ(wrapped.front(), 50257);
    EXPECT_EQ(wrapped.back(), 50256);
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), 50256), 1);
}

TEST_F(WhisperTokenizerTest, SpecialTokensSitAtTheirIds) {
    struct Case {
        std::string token;
        int id;
    };
    const std::vector<Case> cases = {
        {"<|endoftext|>", 50256},  {"<|startoftranscript|>", 50257},
        {"<|en|>", 50258},         {"<|su|>", 50356},
        {"<|translate|>", 50357},  {"<|transcribe|>", 50358},
        {"<|startoflm|>", 50359},  {"<|startofprev|>", 50360},
        {"<|nocaptions|>", 50361}, {"<|notimestamps|>", 50362},
        {"<|0.00|>", 50363},       {"<|30.00|>", 51863},
        {"\xC4\xA0the", 262},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(tokenizer().convertTokenToId(testCase.token), testCase.id) << testCase.token;
        EXPECT_EQ(tokenizer().convertIdToToken(testCase.id), testCase.token) << testCase.id;
    }
    EXPECT_EQ(tokenizer().convertTokenToId("<|nospeech|>"), std::nullopt);
    EXPECT_EQ(tokenizer().convertIdToToken(51864), std::nullopt);
    EXPECT_EQ(tokenizer().convertTokensToIds({"<|en|>", "<|yue|>"}),
              (std::vector<std::optional<int>>{50258, std::nullopt}));
    EXPECT_EQ(tokenizer().convertIdsToTokens({13, -1}),
              (std::vector<std::optional<std::string>>{".", std::nullopt}));
    EXPECT_EQ(tokenizer().eosToken(), "<|endoftext|>");
    EXPECT_EQ(tokenizer().eosTokenId(), 50256);
    EXPECT_EQ(tokenizer().bosTokenId(), 50256);
    EXPECT_EQ(tokenizer().unknownTokenId(), 50256);
}

TEST_F(WhisperTokenizerTest, RealTextsRoundTrip) {
    const std::vector<std::string> texts = {
        fixtureText("speech/jfk.txt"),
        fixtureText("speech/librivox/transcription"),
        fixtureText("subtitles/sample.vtt"),
        fixtureText("subtitles/sample.srt"),
        fixtureText("calendar/test7.ics"),
        fixtureText("calendar/test8.ics"),
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82 "
        "\xF0\x9F\x99\x82 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\t\r\n  \n",
    };
    for (const auto& text : texts) {
        const auto ids = tokenizer().encode(text, false);
        EXPECT_EQ(tokenizer().decode(ids), text);
        for (int id : ids)
            EXPECT_LT(id, 50256) << "plain text never yields a special token";
        std::string joined;
        for (const auto& token : tokenizer().tokenize(text))
            joined += token;
        std::string mapped;
        for (int id : ids)
            mapped += *tokenizer().convertIdToToken(id);
        EXPECT_EQ(joined, mapped);
    }
}

TEST_F(WhisperTokenizerTest, DecodingSkipsSpecialTokensOnlyWhenAsked) {
    const std::vector<int> ids = {50257, 50258, 50358, 50363, 15496, 995, 50413, 50256};
    EXPECT_EQ(tokenizer().decode(ids),
              "<|startoftranscript|><|en|><|transcribe|><|0.00|>Hello world<|1.00|><|endoftext|>");
    // Timestamps are added tokens but not special ones.
    EXPECT_EQ(tokenizer().decode(ids, true), "<|0.00|>Hello world<|1.00|>");
    EXPECT_EQ(tokenizer().decode({15496, 999999, 995}), "Hello world");
}

TEST_F(WhisperTokenizerTest, IncompleteCharactersDecodeToReplacementCharacters) {
    const std::string smiley = "\xF0\x9F\x99\x82";
    const auto ids = tokenizer().encode(smiley, false);
    ASSERT_GT(ids.size(), 1u);
    const std::vector<int> head(ids.begin(), ids.end() - 1);
    EXPECT_EQ(tokenizer().decode(head), replacement);
    std::vector<int> headThenText = head;
    headThenText.push_back(15496);
    EXPECT_EQ(tokenizer().decode(headThenText), replacement + "Hello");
}

TEST(UTF8LossyDecodingTest, EachMaximalIllFormedSubpartBecomesOneReplacement) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE4\xB8", replacement},
        {"a\xF0\x9F\x99", "a" + replacement},
        {"\xF0\x9F\x99"
         "a",
         replacement + "a"},
        {"\xC0\x80", replacement + replacement},
        {"\xED\xA0\x80", replacement + replacement + replacement},
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"\x80\xBF", replacement + replacement},
        {"\xE4\xB8\xE4\xB8\xAD", replacement + "\xE4\xB8\xAD"},
        {"\xFF", replacement},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(decodeUTF8Lossy(testCase.bytes), testCase.text);
}

namespace {

// A tiny byte-level tokenizer over the letters a, b and c, written as the JSON files say.
struct TinyTokenizerFiles {
    std::string config = R"({"tokenizer_class": "GPT2TokenizerFast"})";
    std::string data = R"({
      "added_tokens": [{"id": 9, "content": "<s>", "special": true}],
      "normalizer": null,
      "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
        {"type": "Split", "pattern": {"Regex": "-"}, "behavior": "Removed", "invert": false},
        {"type": "ByteLevel", "add_prefix_space": false, "use_regex": false}]},
      "post_processor": null,
      "decoder": {"type": "ByteLevel"},
      "model": {"type": "BPE", "vocab": {"a": 0, "b": 1, "c": 2, "ab": 3, "abc": 4, "bc": 5},
                "merges": [["a", "b"], ["ab", "c"], ["b", "c"]]}})";
};

}  // namespace

TEST(PreTrainedTokenizerTest, ReadsPairMergesAndSplitSteps) {
    const TinyTokenizerFiles files;
    const auto tokenizer = AutoTokenizer::from(files.config, files.data, true);
    // The split removes the hyphens; lower ranks merge first, so "abc" wins over "bc".
    EXPECT_EQ(tokenizer->encode("abc-bc<s>a", true), (std::vector<int>{4, 5, 9, 0}));
    EXPECT_EQ(tokenizer->decode({4, 5, 9, 0}, true), "abcbca");
    EXPECT_EQ(tokenizer->bosToken(), std::nullopt);
}

TEST(PreTrainedTokenizerTest, RefusesWhatItCannotBuild) {
    const TinyTokenizerFiles files;
    struct Case {
        std::string config;
        std::string data;
        bool strict;
        TokenizerError::Reason reason;
    };
    const std::vector<Case> cases = {
        {"{", files.data, true, TokenizerError::Reason::malformedFile},
        {files.config, R"({"model": {"type": "BPE"}})", true,
         TokenizerError::Reason::malformedFile},
        {files.config, R"({"model": {"type": "WordPiece", "vocab": {}}})", false,
         TokenizerError::Reason::unsupportedTokenizer},
        {R"({"tokenizer_class": "BertTokenizer"})", files.data, true,
         TokenizerError::Reason::unsupportedTokenizer},
        {files.config, R"({"normalizer": {"type": "NFKC"}, "model": {"type": "BPE", "vocab": {}}})",
         true, TokenizerError::Reason::unsupportedTokenizer},
    };
    for (const auto& testCase : cases) {
        try {
            AutoTokenizer::from(testCase.config, testCase.data, testCase.strict);
            ADD_FAILURE() << testCase.data;
        } catch (const TokenizerError& error) {
            EXPECT_EQ(error.reason(), testCase.reason) << testCase.data;
        }
    }
    // Without strictness an unknown class is read as the general tokenizer.
    EXPECT_NE(AutoTokenizer::from(R"({"tokenizer_class": "BertTokenizer"})", files.data, false),
              nullptr);
}

TEST(AutoTokenizerWrapperTest, FolderWithoutTokenizerFilesReportsWhichIsMissing) {
    TemporaryFolder folder;
    auto load = [&] {
        return Async::blockOn(
            [&] { return AutoTokenizerWrapper::fromModelFolder(folder.path(), true); });
    };
    auto reasonOfFailure = [&]() -> std::optional<TokenizerError::Reason> {
        try {
            load();
        } catch (const TokenizerError& error) {
            return error.reason();
        }
        return std::nullopt;
    };
    EXPECT_EQ(reasonOfFailure(), TokenizerError::Reason::missingConfig);
    const TinyTokenizerFiles files;
    std::ofstream(folder.path() / "tokenizer_config.json") << files.config;
    EXPECT_EQ(reasonOfFailure(), TokenizerError::Reason::missingTokenizerData);
    std::ofstream(folder.path() / "tokenizer.json") << "not json";
    EXPECT_EQ(reasonOfFailure(), TokenizerError::Reason::malformedFile);
    std::ofstream(folder.path() / "tokenizer.json") << files.data;
    EXPECT_EQ(load()->encode("ab", false), (std::vector<int>{3}));
}

TEST(AutoTokenizerWrapperTest, HubFormFetchesTheRepositoryAtMainThenReadsItsFolder) {
    TemporaryFolder folder;
    const TinyTokenizerFiles files;
    std::vector<std::string> requests;
    HubApiWrapper::FileDownload fetch =
        [&](std::string repoId, std::string revision,
            std::vector<std::string> patterns) -> Async::Task<std::filesystem::path> {
        requests.push_back(repoId + "@" + revision + ":" + patterns.at(0));
        const auto target = folder.path() / "models" / repoId;
        std::filesystem::create_directories(target);
        std::ofstream(target / "tokenizer_config.json") << files.config;
        std::ofstream(target / "tokenizer.json") << files.data;
        co_return target;
    };
    const auto tokenizer = Async::blockOn([&] {
        return AutoTokenizerWrapper::fromPretrained("openai/whisper-tiny.en", fetch, true);
    });
    EXPECT_EQ(tokenizer->encode("abc", false), (std::vector<int>{4}));
    EXPECT_EQ(requests, (std::vector<std::string>{"openai/whisper-tiny.en@main:*.json"}));
}

TEST(AutoTokenizerWrapperTest, HubFormPassesTheFetchFailureOn) {
    HubApiWrapper::FileDownload fetch =
        [](std::string, std::string,
           std::vector<std::string>) -> Async::Task<std::filesystem::path> {
        throw std::runtime_error("offline");
        co_return std::filesystem::path();
    };
    try {
        Async::blockOn([&] {
            return AutoTokenizerWrapper::fromPretrained("openai/whisper-base", fetch, true);
        });
        ADD_FAILURE() << "the fetch failure was swallowed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "offline");
    }
}
