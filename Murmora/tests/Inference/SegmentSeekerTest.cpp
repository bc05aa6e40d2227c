#include "Murmora/Inference/SegmentSeeker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Murmora/tests/Support/FakeTokenizer.h"

namespace Murmora {
namespace SegmentSeekerTests {

constexpr int T = 110;
constexpr int E = 100;
constexpr int x = 11, y = 12, z = 13;
constexpr int windowSize = 480000;

Testing::FakeTokenizer tokenizer() {
    return Testing::FakeTokenizer({{x, " one"}, {y, " two"}, {z, " three"}});
}

DecodingResult decoded(std::vector<int> tokens) {
    DecodingResult result;
    for (int token : tokens)
        result.tokenLogProbs.push_back({{token, -0.1f * token}});
    result.tokens = std::move(tokens);
    result.avgLogProb = -0.3f;
    result.noSpeechProb = 0.1f;
    result.temperature = 0.2f;
    result.compressionRatio = 1.5f;
    return result;
}

struct Span {
    float start;
    float end;
    std::vector<int> tokens;
    // Times are sums of 0.02 s steps in 32-bit floats: equal to a hundredth of a millisecond.
    bool operator==(const Span& other) const {
        return std::abs(start - other.start) < 1e-5f && std::abs(end - other.end) < 1e-5f &&
               tokens == other.tokens;
    }
};

std::vector<Span> spans(const std::vector<TranscriptionSegment>& segments) {
    std::vector<Span> result;
    for (const TranscriptionSegment& segment : segments)
        result.push_back({segment.start, segment.end, segment.tokens});
    return result;
}

struct SeekCase {
    const char* name;
    std::vector<int> tokens;
    std::vector<Span> segments;
    int seek;
};

TEST(SegmentSeeker, CutsPairedSingleEndingAndUnpairedWindows) {
    const std::vector<SeekCase> cases{
        {"single timestamp ending",
         {T + 0, x, y, T + 100, T + 100, z, T + 150, E},
         {{0.0f, 2.0f, {T + 0, x, y, T + 100}}, {2.0f, 3.0f, {T + 100, z, T + 150}}},
         48000},
        {"ends in a pair",
         {T + 0, x, T + 50, T + 50, y, T + 90, T + 90},
         {{0.0f, 1.0f, {T + 0, x, T + 50}}, {1.0f, 1.8f, {T + 50, y, T + 90}}},
         28800},
        {"no pair",
         {T + 0, x, y, T + 120, E},
         {{0.0f, 2.4f, {T + 0, x, y, T + 120, E}}},
         windowSize},
        {"no timestamps", {x, y, z}, {{0.0f, 30.0f, {x, y, z}}}, windowSize},
        {"paired, trailing text belongs to no segment",
         {T + 0, x, y, T + 100, T + 100, z},
         {{0.0f, 2.0f, {T + 0, x, y, T + 100}}},
         32000},
        {"paired, no timestamp ending",
         {T + 0, x, T + 50, T + 50, y, z, E},
         {{0.0f, 1.0f, {T + 0, x, T + 50}}, {1.0f, 1.0f, {T + 50, y, z, E}}},
         windowSize},
    };
    const SegmentSeeker seeker;
    const auto words = tokenizer();
    for (const SeekCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SeekPointAndSegments found = seeker.findSeekPointAndSegments(
            decoded(testCase.tokens), DecodingOptions(), 4, 0, windowSize, 16000, T, E, words);
        EXPECT_EQ(found.seek, testCase.seek);
        ASSERT_TRUE(found.segments);
        EXPECT_EQ(spans(*found.segments), testCase.segments);
        for (std::size_t i = 0; i < found.segments->size(); ++i) {
            const TranscriptionSegment& segment = (*found.segments)[i];
            EXPECT_EQ(segment.id, 4 + static_cast<int>(i));
            EXPECT_EQ(segment.tokenLogProbs.size(), segment.tokens.size());
            EXPECT_EQ(segment.tokenLogProbs.front().begin()->first, segment.tokens.front());
            EXPECT_EQ(segment.temperature, 0.2f);
            EXPECT_EQ(segment.compressionRatio, 1.5f);
            EXPECT_FALSE(segment.words);
        }
    }
}

TEST(SegmentSeeker, SkipsSilentWindowsUnlessConfident) {
    struct Case {
        std::optional<float> noSpeechThreshold;
        std::optional<float> logProbThreshold;
        float avgLogProb;
        bool skipped;
    };
    const SegmentSeeker seeker;
    const auto words = tokenizer();
    for (const Case& testCase :
         {Case{0.6f, -1.0f, -0.5f, false}, Case{0.6f, -1.0f, -1.2f, true},
          Case{0.6f, std::nullopt, -0.5f, true}, Case{std::nullopt, -1.0f, -1.2f, false},
          Case{0.8f, -1.0f, -1.2f, false}}) {
        DecodingOptions options;
        options.noSpeechThreshold = testCase.noSpeechThreshold;
        options.logProbThreshold = testCase.logProbThreshold;
        DecodingResult result = decoded({T + 0, x, T + 50, T + 50});
        result.noSpeechProb = 0.7f;
        result.avgLogProb = testCase.avgLogProb;
        const SeekPointAndSegments found = seeker.findSeekPointAndSegments(
            result, options, 0, 32000, windowSize, 16000, T, E, words);
        EXPECT_EQ(!found.segments, testCase.skipped);
        if (testCase.skipped)
            EXPECT_EQ(found.seek, 32000 + windowSize);
    }
}

TEST(SegmentSeeker, ShiftsTimesByTheWindowStartAndCanSkipSpecialTokensInText) {
    const SegmentSeeker seeker;
    const auto words = tokenizer();
    DecodingOptions options;
    options.skipSpecialTokens = true;
    const SeekPointAndSegments found =
        seeker.findSeekPointAndSegments(decoded({T + 0, x, y, T + 100, T + 100, z, T + 150, E}),
                                        options, 0, 160000, windowSize, 16000, T, E, words);
    ASSERT_TRUE(found.segments);
    EXPECT_EQ(spans(*found.segments)[0], (Span{10.0f, 12.0f, {T + 0, x, y, T + 100}}));
    EXPECT_EQ((*found.segments)[0].seek, 160000);
    EXPECT_EQ((*found.segments)[0].text, " one two");
    EXPECT_EQ(found.seek, 160000 + 48000);

    options.skipSpecialTokens = false;
    const SeekPointAndSegments withSpecials = seeker.findSeekPointAndSegments(
        decoded({T + 0, x, T + 50, T + 50}), options, 0, 0, windowSize, 16000, T, E, words);
    EXPECT_EQ((*withSpecials.segments)[0].text, "<|0|> one<|100|>");
}

// A window holding 5.5 s of audio (a short file, or the tail of a longer one) still lets the
// model name any time up to 30 s; no segment may start or end past the audio.
TEST(SegmentSeeker, SegmentsStayInsideTheAudioTheWindowHolds) {
    constexpr int content = 88000;
    const std::vector<std::vector<int>> windows{
        {T + 0, x, y, T + 1499},
        {x, y, z},
        {T + 0, x, T + 200, T + 200, y, T + 1000, T + 1000, z, T + 1499},
        {T + 0, x, T + 400, T + 400, y, T + 1400, T + 1400, z, E},
    };
    const SegmentSeeker seeker;
    const auto words = tokenizer();
    for (const int seek : {0, 160000}) {
        const float audioEnd = static_cast<float>(seek + content) / 16000.0f;
        for (const std::vector<int>& tokens : windows) {
            const SeekPointAndSegments found = seeker.findSeekPointAndSegments(
                decoded(tokens), DecodingOptions(), 0, seek, content, 16000, T, E, words);
            ASSERT_TRUE(found.segments);
            for (const TranscriptionSegment& segment : *found.segments) {
                EXPECT_LE(segment.start, audioEnd) << seek;
                EXPECT_LE(segment.end, audioEnd) << seek;
                EXPECT_LE(segment.start, segment.end) << seek;
            }
        }
    }
    // Times inside the audio are left as the model gave them; later ones end with the audio.
    const SeekPointAndSegments inside = seeker.findSeekPointAndSegments(
        decoded({T + 0, x, T + 200, T + 200, y, T + 1000, T + 1000, z, T + 1400, E}),
        DecodingOptions(), 0, 0, content, 16000, T, E, words);
    EXPECT_EQ(spans(*inside.segments), (std::vector<Span>{{0.0f, 4.0f, {T + 0, x, T + 200}},
                                                          {4.0f, 5.5f, {T + 200, y, T + 1000}},
                                                          {5.5f, 5.5f, {T + 1000, z, T + 1400}}}));
}

}  // namespace SegmentSeekerTests
}  // namespace Murmora
