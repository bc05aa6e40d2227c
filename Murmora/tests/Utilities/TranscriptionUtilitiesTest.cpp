#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Murmora/Utilities/TranscriptionUtilities.h"
#include "Murmora/tests/Support/ResultFixture.h"
#include "TessaronCore/Logging/Logging.h"

using namespace Murmora;
using namespace Murmora::TranscriptionUtilities;

namespace {

std::vector<WordTiming> words(std::initializer_list<const char*> texts) {
    std::vector<WordTiming> list;
    float t = 0;
    for (const char* text : texts) {
        list.push_back({text, {1}, t, t + 1, 0.5f});
        t += 1;
    }
    return list;
}

std::vector<std::string> texts(const std::vector<WordTiming>& list) {
    std::vector<std::string> result;
    for (const auto& word : list)
        result.push_back(word.word);
    return result;
}

}  // namespace

TEST(TextUtilitiesTest, CompressionRatios) {
    EXPECT_TRUE(std::isinf(TextUtilities::compressionRatio(std::string_view(""))));
    EXPECT_LT(TextUtilities::compressionRatio(std::string_view("a")), 1.0f);

    const std::vector<int> repeated(100, 440);
    std::vector<int> distinct;
    for (int i = 0; i < 100; ++i)
        distinct.push_back(1000 + i * 37);
    const float repeatedRatio = TextUtilities::compressionRatio(repeated);
    EXPECT_GT(repeatedRatio, 2.4f);
    EXPECT_LT(TextUtilities::compressionRatio(distinct), repeatedRatio);
}

TEST(TranscriptionUtilitiesTest, CommonPrefixAndDifferentSuffix) {
    const auto first = words({"Hello,", "world"});
    const auto second = words({"hello", "World!", "again"});
    const auto prefix = findLongestCommonPrefix(first, second);
    EXPECT_EQ(texts(prefix), (std::vector<std::string>{"hello", "World!"}));
    EXPECT_EQ(prefix[1].start, second[1].start);
    EXPECT_EQ(texts(findLongestDifferentSuffix(first, second)), std::vector<std::string>{"again"});

    EXPECT_EQ(texts(findLongestCommonPrefix(words({"Hello"}), words({"hello", "there"}))),
              std::vector<std::string>{"hello"});
    EXPECT_EQ(texts(findLongestDifferentSuffix(words({"x"}), second)), texts(second));
}

TEST(TranscriptionUtilitiesTest, Normalisation) {
    EXPECT_EQ(normalized("  Well-Known,  Fact! "), "well known fact");
    EXPECT_EQ(normalized("\xE2\x80\x9CQuote\xE2\x80\x9D"), "quote");
    EXPECT_EQ(normalized("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(trimmingSpecialTokenCharacters("<|en|>"), "en");
    EXPECT_EQ(trimmingSpecialTokenCharacters("a<b"), "a<b");
}

TEST(TranscriptionUtilitiesTest, FormatAndShiftSegments) {
    auto segment = MurmoraTestSupport::segment(0, 1.0f, 2.5f, " text", std::nullopt);
    EXPECT_EQ(formatSegments({segment}, true), std::vector<std::string>{"[1.00 --> 2.50]  text"});
    EXPECT_EQ(formatSegments({segment}, false), std::vector<std::string>{" text"});

    segment.words = words({"a"});
    const auto bySeconds = updateSegmentTimings(segment, 1.5f);
    EXPECT_EQ(bySeconds.seek, 24000);
    EXPECT_FLOAT_EQ(bySeconds.start, 2.5f);
    EXPECT_FLOAT_EQ((*bySeconds.words)[0].end, 2.5f);

    const auto bySamples = updateSegmentTimings(segment, std::int64_t{8000});
    EXPECT_EQ(bySamples.seek, 8000);
    EXPECT_FLOAT_EQ(bySamples.end, 3.0f);

    EXPECT_TRUE(contains({bySeconds, segment}, segment));
    EXPECT_FALSE(contains({bySeconds}, segment));
}

TEST(TranscriptionUtilitiesTest, MergedSegmentIdsNeverRepeat) {
    const auto a = MurmoraTestSupport::resultFixture();
    const auto b = MurmoraTestSupport::resultFixture();
    b->setText("B");
    b->setLanguage("de");
    const auto merged = mergeTranscriptionResults({a, nullptr, b});
    EXPECT_EQ(merged->text(), a->text() + "  B");
    EXPECT_EQ(merged->language(), "en");
    EXPECT_FALSE(merged->seekTime().has_value());

    const auto segments = merged->segments();
    ASSERT_EQ(segments.size(), 4u);
    std::set<int> ids;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].id, static_cast<int>(i));
        ids.insert(segments[i].id);
    }
    EXPECT_EQ(ids.size(), segments.size());
    EXPECT_EQ(segments[2].text, a->segments()[0].text);

    const auto confirmed = mergeTranscriptionResults({a}, words({"One", " two"}));
    EXPECT_EQ(confirmed->text(), "One two");
}

TEST(TranscriptionUtilitiesTest, MergedTimings) {
    TranscriptionTimings first;
    first.pipelineStart = 100;
    first.firstTokenTime = 101;
    first.fullPipeline = 10;
    first.inputAudioSeconds = 30;
    first.modelLoading = 3;
    first.encoderSpecializationTime = 9;
    first.totalDecodingLoops = 5;
    TranscriptionTimings second = first;
    second.pipelineStart = 104;
    second.firstTokenTime = 105;
    second.modelLoading = 1;
    second.totalDecodingLoops = 7;
    const auto merged =
        mergeTranscriptionResults({std::make_shared<TranscriptionResult>(
                                       "a", std::vector<TranscriptionSegment>{}, "fr", first),
                                   std::make_shared<TranscriptionResult>(
                                       "b", std::vector<TranscriptionSegment>{}, "en", second)});
    const auto t = merged->timings();
    EXPECT_EQ(t.pipelineStart, 100);
    EXPECT_EQ(t.firstTokenTime, 101);
    EXPECT_EQ(t.inputAudioSeconds, 60);
    EXPECT_EQ(t.modelLoading, 3);
    EXPECT_EQ(t.encoderSpecializationTime, 0);
    EXPECT_EQ(t.totalDecodingLoops, 12);
    EXPECT_EQ(t.fullPipeline, 14);  // overlapping runs: 114 - 100, less than the sum 20
    EXPECT_EQ(merged->language(), "fr");

    const auto empty = mergeTranscriptionResults({});
    EXPECT_EQ(empty->text(), "");
    EXPECT_TRUE(empty->segments().empty());
    EXPECT_EQ(empty->language(), "en");
    EXPECT_EQ(empty->timings().pipelineStart, 0);
    EXPECT_EQ(empty->timings().inputAudioSeconds, 0);
}

TEST(WhisperErrorTest, DescriptionIsTheMessageAndIsLoggedOnEveryRead) {
    using TessaronCore::Logging;
    std::vector<std::string> lines;
    Logging::updateLogLevel(Logging::LogLevel::error);
    Logging::updateCallback([&](const std::string& text) { lines.push_back(text); });
    const WhisperError error(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    EXPECT_EQ(error.errorDescription(), "Tokenizer is unavailable");
    EXPECT_EQ(error.errorDescription(), "Tokenizer is unavailable");
    Logging::updateLogLevel(Logging::LogLevel::none);
    Logging::updateCallback(nullptr);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_STREQ(error.what(), "Tokenizer is unavailable");
    EXPECT_EQ(error,
              WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable"));
    EXPECT_FALSE(error ==
                 WhisperError(WhisperError::Case::modelsUnavailable, "Tokenizer is unavailable"));
}
