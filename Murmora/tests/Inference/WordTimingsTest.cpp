#include <gtest/gtest.h>

#include <cmath>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/SegmentSeeker.h"
#include "Murmora/tests/Support/FakeTokenizer.h"

namespace Murmora {
namespace WordTimingsTests {

using TessaronCore::Float16;
using TessaronCore::MLMultiArrayDataType;

constexpr int T = 110;
const std::string prepended = "\"'“¡¿([{-";
const std::string appended = "\"'.。,，!！?？:：”)]}、";

WordTiming word(std::string text, float start, float end, float probability = 0.9f,
                std::vector<int> tokens = {1}) {
    return WordTiming{std::move(text), std::move(tokens), start, end, probability};
}

// A [rows, columns] fp16 matrix whose row r weighs frames [r × width, (r + 1) × width) with 1:
// the warp path then enters row r (r > 0) at frame r × width − 1, as ties turn down early.
MLMultiArray diagonalWeights(int rows, int width, int columns = 1500) {
    MLMultiArray weights({rows, columns}, MLMultiArrayDataType::float16);
    Float16* data = weights.data<Float16>();
    for (int r = 0; r < rows; ++r) {
        for (int c = r * width; c < (r + 1) * width && c < columns; ++c)
            data[r * columns + c] = Float16(1);
    }
    return weights;
}

TEST(WordTimings, DurationConstraintsComeFromTheMedianOfPositiveDurations) {
    const SegmentSeeker seeker;
    struct Case {
        std::vector<float> durations;
        float median;
        float maxDuration;
    };
    for (const Case& testCase :
         {Case{{0.3f, 0.0f, 0.5f, 0.9f}, 0.5f, 1.0f}, Case{{1.2f, 1.5f}, 0.7f, 1.4f},
          Case{{0.0f}, 0.0f, 0.0f}, Case{{}, 0.0f, 0.0f}}) {
        std::vector<WordTiming> alignment;
        for (float duration : testCase.durations)
            alignment.push_back(word(" w", 1.0f, 1.0f + duration));
        const WordDurationConstraints constraints =
            seeker.calculateWordDurationConstraints(alignment);
        EXPECT_FLOAT_EQ(constraints.medianDuration, testCase.median);
        EXPECT_FLOAT_EQ(constraints.maxDuration, testCase.maxDuration);
    }
}

TEST(WordTimings, LongWordsAreClippedAtSentenceBoundaries) {
    const SegmentSeeker seeker;
    const std::vector<WordTiming> clipped = seeker.truncateLongWordsAtSentenceBoundaries(
        {word(" Hi", 0.0f, 3.0f), word(".", 1.0f, 3.0f), word(" Then", 3.0f, 6.0f),
         word(" more", 6.0f, 9.0f)},
        1.0f);
    EXPECT_EQ(clipped[0].end, 3.0f);  // the first word is never clipped
    EXPECT_EQ(clipped[1].end, 2.0f);
    EXPECT_EQ(clipped[2].start, 5.0f);
    EXPECT_EQ(clipped[3].start, 6.0f);
}

TEST(WordTimings, PunctuationJoinsItsNeighbouringWord) {
    const SegmentSeeker seeker;
    struct Case {
        const char* name;
        std::vector<WordTiming> entries;
        std::vector<WordTiming> expected;
    };
    const std::vector<Case> cases{
        {"closing marks join the preceding word",
         {word(" He", 0.0f, 0.5f, 0.9f, {1}), word(" said", 0.5f, 1.0f, 0.8f, {2}),
          word(".", 1.0f, 1.1f, 0.7f, {3}), word("”", 1.1f, 1.2f, 0.6f, {4})},
         {word(" He", 0.0f, 0.5f, 0.9f, {1}), word(" said.”", 0.5f, 1.0f, 0.8f, {2, 3, 4})}},
        {"an opening mark with a leading space joins the following word",
         {word(" (", 0.0f, 0.2f, 0.5f, {5}), word("world", 0.2f, 0.6f, 0.9f, {6})},
         {word(" (world", 0.2f, 0.6f, 0.9f, {5, 6})}},
        {"a first opening mark without a space is dropped",
         {word("(", 0.0f, 0.2f, 0.5f, {5}), word("world", 0.2f, 0.6f, 0.9f, {6})},
         {word("world", 0.2f, 0.6f, 0.9f, {6})}},
        {"a lone opening mark leaves nothing", {word(" (", 0.0f, 0.2f)}, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(seeker.attachPunctuation(testCase.entries, prepended, appended),
                  testCase.expected);
    }
}

TEST(WordTimings, WarpPathTakesTheLeftMoveOnTies) {
    const SegmentSeeker seeker;
    // All-zero weights tie every move at the last cell.
    const WarpPath path = seeker.warpPath(MLMultiArray({2, 2}, MLMultiArrayDataType::float16));
    EXPECT_EQ(path.textIndices, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(path.timeIndices, (std::vector<int>{0, 0, 1}));

    // Between two blocks the step down and right ties the diagonal step, so the path turns down
    // one frame early.
    const WarpPath blocks = seeker.warpPath(diagonalWeights(3, 2, 6));
    EXPECT_EQ(blocks.textIndices, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(blocks.timeIndices, (std::vector<int>{0, 1, 1, 2, 3, 3, 4, 5}));

    EXPECT_THROW(seeker.warpPath(MLMultiArray({1, 2, 2}, MLMultiArrayDataType::float16)),
                 WhisperError);
}

void expectWord(const WordTiming& actual, const std::string& text, const std::vector<int>& tokens,
                float start, float end, float probability) {
    EXPECT_EQ(actual.word, text);
    EXPECT_EQ(actual.tokens, tokens);
    EXPECT_NEAR(actual.start, start, 1e-5) << text;
    EXPECT_NEAR(actual.end, end, 1e-5) << text;
    EXPECT_NEAR(actual.probability, probability, 1e-5) << text;
}

TEST(WordTimings, EachWordTakesTheTimesOfItsOwnMatrixRows) {
    // Rows: a timestamp, " Hello", " wor", "ld", a timestamp. Each row owns 10 frames (0.2 s).
    const Testing::FakeTokenizer tokenizer({{1, " Hello"}, {2, " wor"}, {3, "ld"}});
    const SegmentSeeker seeker;
    const std::vector<WordTiming> alignment =
        seeker.alignWords({T + 0, 1, 2, 3, T + 40}, diagonalWeights(5, 10),
                          {std::nullopt, -0.1f, -0.2f, -0.4f, std::nullopt}, tokenizer);
    ASSERT_EQ(alignment.size(), 2u);
    expectWord(alignment[0], " Hello", {1}, 0.18f, 0.38f, std::exp(-0.1f));
    expectWord(alignment[1], " world", {2, 3}, 0.38f, 0.78f, std::exp(-0.3f));

    // A single word gets no timing at all.
    EXPECT_TRUE(
        seeker.alignWords({T + 0, 1, T + 40}, diagonalWeights(3, 10), {}, tokenizer).empty());
}

TranscriptionSegment segment(float start, float end, std::vector<int> tokens) {
    TranscriptionSegment result;
    result.start = start;
    result.end = end;
    for (int token : tokens)
        result.tokenLogProbs.push_back({{token, -0.05f}});
    result.tokens = std::move(tokens);
    return result;
}

TEST(WordTimings, AddWordTimestampsTimesEveryWordAndPullsSegmentEdgesOntoThem) {
    // Two segments of one window at 10 s: "<0.00> Hi there<0.60>" and "<0.60> again.<1.00>",
    // one matrix row per token, each row owning 10 frames.
    const Testing::FakeTokenizer tokenizer({{1, " Hi"}, {2, " there"}, {3, " again"}, {4, "."}});
    const std::vector<TranscriptionSegment> segments{segment(10.0f, 10.6f, {T + 0, 1, 2, T + 30}),
                                                     segment(10.6f, 11.0f, {T + 30, 3, 4, T + 50})};
    const SegmentSeeker seeker;
    const std::vector<TranscriptionSegment> timed = seeker.addWordTimestamps(
        segments, diagonalWeights(8, 10), tokenizer, 160000, 480000, prepended, appended, 10.0f,
        DecodingOptions(), TranscriptionTimings());

    ASSERT_EQ(timed.size(), 2u);
    ASSERT_TRUE(timed[0].words && timed[1].words);
    ASSERT_EQ(timed[0].words->size(), 2u);
    expectWord((*timed[0].words)[0], " Hi", {1}, 10.18f, 10.38f, 0.95f);
    expectWord((*timed[0].words)[1], " there", {2}, 10.38f, 10.58f, 0.95f);
    ASSERT_EQ(timed[1].words->size(), 1u);
    expectWord((*timed[1].words)[0], " again.", {3, 4}, 10.98f, 11.18f, 0.95f);
    // Starts and ends move onto the words.
    EXPECT_NEAR(timed[0].start, 10.18f, 1e-5);
    EXPECT_NEAR(timed[0].end, 10.58f, 1e-5);
    EXPECT_NEAR(timed[1].start, 10.98f, 1e-5);
    EXPECT_NEAR(timed[1].end, 11.18f, 1e-5);
}

TEST(WordTimings, SegmentsKeepTheirTimesWithoutWordsOrForUnusableWeights) {
    const Testing::FakeTokenizer tokenizer({{1, " Alone"}});
    const SegmentSeeker seeker;
    const std::vector<TranscriptionSegment> segments{segment(0.0f, 2.0f, {T + 0, 1, T + 100})};
    const std::vector<TranscriptionSegment> timed =
        seeker.addWordTimestamps(segments, diagonalWeights(3, 10), tokenizer, 0, 480000, prepended,
                                 appended, 0.0f, DecodingOptions(), TranscriptionTimings());
    ASSERT_TRUE(timed[0].words);
    EXPECT_TRUE(timed[0].words->empty());
    EXPECT_EQ(timed[0].start, 0.0f);
    EXPECT_EQ(timed[0].end, 2.0f);

    for (const MLMultiArray& weights : {MLMultiArray({2, 1500}, MLMultiArrayDataType::float16)}) {
        EXPECT_THROW(
            seeker.addWordTimestamps(segments, weights, tokenizer, 0, 480000, prepended, appended,
                                     0.0f, DecodingOptions(), TranscriptionTimings()),
            WhisperError);
    }
}

// Words are aligned over the columns of the audio the window holds: when decoding stops without
// an end token the path still ends in the last column, which used to pin the last word to the
// padded window's end (29.98 s) whatever the audio's length.
TEST(WordTimings, WordsAreAlignedOverTheWindowsAudioAndEndInsideIt) {
    const Testing::FakeTokenizer tokenizer({{1, " Hi"}, {2, " there"}, {3, " again"}});
    const SegmentSeeker seeker;
    struct Case {
        int seek;
        int content;
    };
    for (const Case& testCase : {Case{0, 88000}, Case{160000, 20000}, Case{480000, 1000}}) {
        const float offset = static_cast<float>(testCase.seek) / 16000.0f;
        const float audioEnd = offset + static_cast<float>(testCase.content) / 16000.0f;
        // The model's own segment claims the whole padded window.
        const std::vector<TranscriptionSegment> segments{
            segment(offset, offset + 30.0f, {T + 0, 1, 2, 3})};
        const std::vector<TranscriptionSegment> timed = seeker.addWordTimestamps(
            segments, diagonalWeights(4, 10), tokenizer, testCase.seek, testCase.content, prepended,
            appended, offset, DecodingOptions(), TranscriptionTimings());
        ASSERT_EQ(timed.size(), 1u);
        ASSERT_TRUE(timed[0].words);
        ASSERT_EQ(timed[0].words->size(), 3u) << testCase.content;
        EXPECT_LE(timed[0].end, audioEnd) << testCase.content;
        EXPECT_LE(timed[0].start, timed[0].end) << testCase.content;
        for (const WordTiming& word : *timed[0].words) {
            EXPECT_LE(word.start, word.end) << word.word;
            EXPECT_LE(word.end, audioEnd) << word.word;
            EXPECT_GE(word.start, offset) << word.word;
        }
    }
    // With 5.5 s of audio the first words keep the times of their rows and the last one ends in
    // the audio's last column, 5.48 s, not at 29.98 s.
    const std::vector<TranscriptionSegment> timed = seeker.addWordTimestamps(
        {segment(0.0f, 30.0f, {T + 0, 1, 2, 3})}, diagonalWeights(4, 10), tokenizer, 0, 88000,
        prepended, appended, 0.0f, DecodingOptions(), TranscriptionTimings());
    expectWord((*timed[0].words)[0], " Hi", {1}, 0.18f, 0.38f, 0.95f);
    EXPECT_NEAR((*timed[0].words)[2].end, 5.48f, 1e-5);
}

struct BoundaryCase {
    const char* name;
    std::vector<WordTiming> alignment;
    float segmentStart;
    float segmentEnd;
    float lastSpeech;
    std::vector<std::pair<float, float>> wordTimes;
    float expectedStart;
};

TEST(WordTimings, ShortWordsAndFirstWordsAreCorrectedAgainstTheMedian) {
    const Testing::FakeTokenizer tokenizer({{1, " a"}, {2, " b"}});
    const SegmentSeeker seeker;
    const std::vector<BoundaryCase> cases{
        {"a short word 0.4 s after the previous moves 0.25 s earlier",
         {word(" a", 0.0f, 1.0f, 0.9f, {1}), word(" b", 1.4f, 1.45f, 0.9f, {2})},
         0.0f,
         1.45f,
         0.0f,
         {{0.0f, 1.0f}, {1.15f, 1.45f}},
         0.0f},
        {"a short word 0.1 s after the previous moves 0.1 s earlier",
         {word(" a", 0.0f, 1.0f, 0.9f, {1}), word(" b", 1.1f, 1.15f, 0.9f, {2})},
         0.0f,
         1.15f,
         0.0f,
         {{0.0f, 1.0f}, {1.0f, 1.15f}},
         0.0f},
        {"a first word reaching far before the segment starts at the segment",
         {word(" a", 2.0f, 5.5f, 0.9f, {1}), word(" b", 5.5f, 6.0f, 0.9f, {2})},
         5.0f,
         6.0f,
         5.0f,
         {{5.0f, 5.5f}, {5.5f, 6.0f}},
         5.0f},
        {"a first word slightly early pulls the segment start",
         {word(" a", 4.8f, 5.2f, 0.9f, {1}), word(" b", 5.2f, 6.0f, 0.9f, {2})},
         5.0f,
         6.0f,
         5.0f,
         {{4.8f, 5.2f}, {5.2f, 6.0f}},
         4.8f},
    };
    for (const BoundaryCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<TranscriptionSegment> timed = seeker.updateSegmentsWithWordTimings(
            {segment(testCase.segmentStart, testCase.segmentEnd, {1, 2})}, testCase.alignment, 0,
            testCase.lastSpeech, 0.5f, 1.0f, tokenizer);
        ASSERT_EQ(timed[0].words->size(), testCase.wordTimes.size());
        for (std::size_t i = 0; i < testCase.wordTimes.size(); ++i) {
            EXPECT_NEAR((*timed[0].words)[i].start, testCase.wordTimes[i].first, 1e-5);
            EXPECT_NEAR((*timed[0].words)[i].end, testCase.wordTimes[i].second, 1e-5);
        }
        EXPECT_NEAR(timed[0].start, testCase.expectedStart, 1e-5);
    }
}

TEST(WordTimings, TimesAreShiftedByTheWindowAndRoundedToHundredths) {
    const Testing::FakeTokenizer tokenizer({{1, " a"}});
    const SegmentSeeker seeker;
    const std::vector<TranscriptionSegment> timed = seeker.updateSegmentsWithWordTimings(
        {segment(10.0f, 11.0f, {1})}, {word(" a", 0.125f, 0.9f, 0.876f, {1})}, 160000, 10.0f, 0.5f,
        1.0f, tokenizer);
    EXPECT_EQ((*timed[0].words)[0].start, 10.13f);
    EXPECT_EQ((*timed[0].words)[0].end, 10.9f);
    EXPECT_EQ((*timed[0].words)[0].probability, 0.88f);
}

}  // namespace WordTimingsTests
}  // namespace Murmora
